<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>vantreo::FileCommands</name>
    <message>
        <source>SMF・PRT・SysEx (*.MID *.PRT *.SYX)</source>
        <translation>SMF, PRT, SysEx (*.MID *.PRT *.SYX)</translation>
    </message>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>ドロップされた %1 個のファイルのうち、最初の %2 を開きました</source>
        <translation>%1 files were dropped; only the first, %2, was opened</translation>
    </message>
    <message>
        <source>「%1」には曲の書き込み中です。書き込みが終わってから書き出してください。</source>
        <translation>A setup is being written into the song &quot;%1&quot;. Export once the writing has finished.</translation>
    </message>
    <message>
        <source>「%1」は曲です (ノートなどのチャンネルメッセージがあります)。
置き換えると曲は失われます。エフェクトの設定を曲に書き込みますか?</source>
        <translation>&quot;%1&quot; is a song (it has notes or other channel messages).
Replacing it would lose the song. Write the effect setup into the song instead?</translation>
    </message>
    <message>
        <source>書き込む(&amp;W)</source>
        <translation>&amp;Write into Song</translation>
    </message>
    <message>
        <source>置き換える(&amp;R)</source>
        <translation>&amp;Replace</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>曲への書き込みがまだ終わっていません。終わってからもう一度書き込んでください。</source>
        <translation>A setup is still being written into a song. Write again once that has finished.</translation>
    </message>
</context>
<context>
    <name>vantreo::LibraryModel</name>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Placement</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>日付</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>取り込み元</source>
        <translation>Imported from</translation>
    </message>
</context>
<context>
    <name>vantreo::LibraryWindow</name>
    <message>
        <source>ライブラリ - Vantreo</source>
        <translation>Library - Vantreo</translation>
    </message>
    <message>
        <source>名前・エフェクトで絞り込み</source>
        <translation>Filter by name or effect</translation>
    </message>
    <message>
        <source>絞り込み</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>フォルダ(&amp;D)...</source>
        <translation>Fol&amp;der...</translation>
    </message>
    <message>
        <source>フォルダ</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>ライブラリのフォルダを選びます</source>
        <translation>Choose the library folder</translation>
    </message>
    <message>
        <source>ライブラリのフォルダ</source>
        <translation>Library Folder</translation>
    </message>
    <message>
        <source>設定のファイルが置かれるフォルダ</source>
        <translation>The folder that holds the setup files</translation>
    </message>
    <message>
        <source>ライブラリの設定</source>
        <translation>Library setups</translation>
    </message>
    <message>
        <source>Enter で読み込み、Del で削除します</source>
        <translation>Enter loads the selected setup; Del deletes it</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>エディタの設定をライブラリに保存します</source>
        <translation>Saves the editor&apos;s setup in the library</translation>
    </message>
    <message>
        <source>読み込む(&amp;O)</source>
        <translation>L&amp;oad</translation>
    </message>
    <message>
        <source>読み込む</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>選んだ設定をエディタに読み込みます</source>
        <translation>Loads the selected setup into the editor</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>選んだ設定のファイルをごみ箱に移します</source>
        <translation>Moves the selected setup&apos;s file to the trash</translation>
    </message>
    <message>
        <source>名前の変更(&amp;R)</source>
        <translation>&amp;Rename</translation>
    </message>
    <message>
        <source>名前の変更</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>選んだ設定の名前を変えます</source>
        <translation>Renames the selected setup</translation>
    </message>
    <message>
        <source>比較(&amp;C)</source>
        <translation>&amp;Compare</translation>
    </message>
    <message>
        <source>比較</source>
        <translation>Compare</translation>
    </message>
    <message>
        <source>オンの間、音源は選んだ設定になります。エディタの設定は変わりません。</source>
        <translation>While this is on, the module uses the selected setup. The editor&apos;s setup does not change.</translation>
    </message>
    <message>
        <source>取り込む(&amp;I)...</source>
        <translation>&amp;Import...</translation>
    </message>
    <message>
        <source>取り込む</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>フォルダの中の曲やファイルから設定を取り込みます</source>
        <translation>Imports the setups from the songs and files in a folder</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取り込みを中止します</source>
        <translation>Stops the import</translation>
    </message>
    <message>
        <source>取り込みの進み具合</source>
        <translation>Import progress</translation>
    </message>
    <message>
        <source>取り込んだファイルの数</source>
        <translation>The number of files imported so far</translation>
    </message>
    <message>
        <source>設定の数、または取り込みの結果</source>
        <translation>The number of setups, or the result of the last import</translation>
    </message>
    <message>
        <source>フォルダを読めません: </source>
        <translation>Cannot read the folder: </translation>
    </message>
    <message>
        <source>%1 件の設定</source>
        <translation>Setups: %1</translation>
    </message>
    <message>
        <source>ファイルをごみ箱に移せませんでした。ファイルはそのままです。</source>
        <translation>The file could not be moved to the trash. It is still there.</translation>
    </message>
    <message>
        <source>新しい名前 (8 バイトまで):</source>
        <translation>New name (up to 8 bytes):</translation>
    </message>
    <message>
        <source>この名前は使えません。名前は CP932 で 8 バイトまでで、制御文字は使えません。</source>
        <translation>This name cannot be used. A name is up to 8 bytes in CP932, without control characters.</translation>
    </message>
    <message>
        <source>新しい名前で保存しましたが、取り込み元を記録できませんでした: </source>
        <translation>Saved under the new name, but where it was imported from could not be recorded: </translation>
    </message>
    <message>
        <source>新しい名前で保存しましたが、元のファイルをごみ箱に移せませんでした。元のファイルはそのままです。</source>
        <translation>Saved under the new name, but the old file could not be moved to the trash. The old file is still there.</translation>
    </message>
    <message>
        <source>取り込むフォルダ</source>
        <translation>Folder to Import</translation>
    </message>
    <message>
        <source>取り込み中 %1 件</source>
        <translation>Importing: %1 files done</translation>
    </message>
    <message>
        <source>%1 件の設定を取り込みました。
ライブラリにすでにあった設定: %2 件
設定のないファイル: %3 件</source>
        <translation>Setups imported: %1
Already in the library: %2
Files without a setup: %3</translation>
    </message>
    <message>
        <source>
途中でキャンセルしました。</source>
        <translation>
The import was cancelled before it finished.</translation>
    </message>
    <message>
        <source>
取り込み元を記録できませんでした: </source>
        <translation>
Where the setups were imported from could not be recorded: </translation>
    </message>
    <message>
        <source>新しい名前</source>
        <translation>New name</translation>
    </message>
    <message>
        <source>8 バイトまで (日本語の文字は 2 バイト)</source>
        <translation>Up to 8 bytes (a Japanese character takes two)</translation>
    </message>
</context>
<context>
    <name>vantreo::MidiLink</name>
    <message>
        <source> (標準)</source>
        <translation> (default)</translation>
    </message>
    <message>
        <source>送信中 %1/%2</source>
        <translation>Sending %1/%2</translation>
    </message>
    <message>
        <source>送信を中止しました</source>
        <translation>Sending cancelled</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>仮想ポート (%1:%2)</source>
        <translation>Virtual port (%1:%2)</translation>
    </message>
    <message>
        <source>MIDI(&amp;M)</source>
        <translation>&amp;MIDI</translation>
    </message>
    <message>
        <source>出力ポート(&amp;O)</source>
        <translation>&amp;Output Port</translation>
    </message>
    <message>
        <source>設定を送信(&amp;S)</source>
        <translation>&amp;Send Setup</translation>
    </message>
    <message>
        <source>編集のたびに送信(&amp;A)</source>
        <translation>Send &amp;After Every Edit</translation>
    </message>
    <message>
        <source>送信間隔(&amp;I)</source>
        <translation>Message &amp;Interval</translation>
    </message>
    <message>
        <source>テスト音を鳴らす(&amp;N)</source>
        <translation>Play Test &amp;Notes</translation>
    </message>
    <message>
        <source>テスト音の設定(&amp;E)...</source>
        <translation>T&amp;est Note Settings...</translation>
    </message>
    <message>
        <source>送信を中止(&amp;C)</source>
        <translation>&amp;Cancel Sending</translation>
    </message>
    <message>
        <source>入力ポート(&amp;P)</source>
        <translation>In&amp;put Port</translation>
    </message>
    <message>
        <source>入力をスルー(&amp;H)</source>
        <translation>MIDI T&amp;hru</translation>
    </message>
    <message>
        <source>入力に合わせる(&amp;F)</source>
        <translation>&amp;Follow Input</translation>
    </message>
    <message>
        <source>(ポートを探しています…)</source>
        <translation>(Looking for ports…)</translation>
    </message>
    <message>
        <source>(ポートが見つかりません)</source>
        <translation>(No ports found)</translation>
    </message>
    <message>
        <source> (見つかりません)</source>
        <translation> (not found)</translation>
    </message>
    <message>
        <source>出力ポートが選ばれていません。
「MIDI」メニューの「出力ポート」で送り先を選んでください。</source>
        <translation>No output port is selected.
Choose one in the MIDI menu, under Output Port.</translation>
    </message>
    <message>
        <source>MIDIポート「%1」を開けませんでした。</source>
        <translation>The MIDI port &quot;%1&quot; could not be opened.</translation>
    </message>
    <message>
        <source>MIDIポート「%1」が見つからなくなりました。送信を中止しました。</source>
        <translation>The MIDI port &quot;%1&quot; has gone away. Sending has stopped.</translation>
    </message>
    <message>
        <source>MIDIポート「%1」が応答しません。送信を中止しました。</source>
        <translation>The MIDI port &quot;%1&quot; is not responding. Sending has stopped.</translation>
    </message>
    <message>
        <source>MIDIポート「%1」への送信に失敗しました。</source>
        <translation>Sending to the MIDI port &quot;%1&quot; failed.</translation>
    </message>
    <message>
        <source>
音源の設定はこのウィンドウの設定と異なっている可能性があります。次の送信では設定全体を送ります。</source>
        <translation>
The module&apos;s setup may now differ from this window&apos;s. The whole setup will be sent next time.</translation>
    </message>
    <message>
        <source>
鳴っていた音は、ポートが再び応答したときに止めます。</source>
        <translation>
The notes that were sounding will be stopped when the port responds again.</translation>
    </message>
    <message>
        <source>
鳴っていた音を止められませんでした。音源側で止めてください。</source>
        <translation>
The notes that were sounding could not be stopped. Please silence them on the module.</translation>
    </message>
    <message>
        <source>スルーできません</source>
        <translation>Thru failed</translation>
    </message>
    <message>
        <source>入力を開けません</source>
        <translation>Cannot open input</translation>
    </message>
    <message>
        <source>入力ポート切断</source>
        <translation>Input port lost</translation>
    </message>
    <message>
        <source>JACKが止まりました</source>
        <translation>JACK stopped</translation>
    </message>
</context>
<context>
    <name>vantreo::SongWriteJob</name>
    <message>
        <source>曲に書き込み中 %1%</source>
        <translation>Writing into song %1%</translation>
    </message>
</context>
<context>
    <name>vantreo::TForm1</name>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新規作成(&amp;N)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>SMF型式に出力(&amp;E)</source>
        <translation>&amp;Export as SMF...</translation>
    </message>
    <message>
        <source>PRT形式に出力(&amp;P)</source>
        <translation>Export as &amp;PRT...</translation>
    </message>
    <message>
        <source>SysEx形式に出力(&amp;Y)</source>
        <translation>Export as S&amp;ysEx...</translation>
    </message>
    <message>
        <source>曲に書き込む(&amp;W)...</source>
        <translation>&amp;Write into Song...</translation>
    </message>
    <message>
        <source>ライブラリ(&amp;L)...</source>
        <translation>&amp;Library...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>やり直し(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>エフェクトタイプを変えます</source>
        <translation>Changes the effect type</translation>
    </message>
    <message>
        <source>FX1 を表示</source>
        <translation>Show FX1</translation>
    </message>
    <message>
        <source>FX1 の設定をこのウィンドウで編集します</source>
        <translation>Edits FX1&apos;s settings in this window</translation>
    </message>
    <message>
        <source>FX2 を表示</source>
        <translation>Show FX2</translation>
    </message>
    <message>
        <source>FX2 の設定をこのウィンドウで編集します</source>
        <translation>Edits FX2&apos;s settings in this window</translation>
    </message>
    <message>
        <source>設定の名前</source>
        <translation>Setup name</translation>
    </message>
    <message>
        <source>FX1 と FX2 の設定全体の名前 (8 バイトまで)</source>
        <translation>The name of the whole FX1 and FX2 setup (up to 8 bytes)</translation>
    </message>
    <message>
        <source>FX1 と FX2 のつなぎ方</source>
        <translation>How FX1 and FX2 are connected</translation>
    </message>
    <message>
        <source>ドライとエフェクトの比率。0 は DRY、%1 は EFF</source>
        <translation>Dry:effect balance. 0 is DRY, %1 is EFF</translation>
    </message>
    <message>
        <source>%1 を上げる</source>
        <translation>Increase %1</translation>
    </message>
    <message>
        <source>値を一つ上げます</source>
        <translation>Raises the value by one</translation>
    </message>
    <message>
        <source>%1 を下げる</source>
        <translation>Decrease %1</translation>
    </message>
    <message>
        <source>値を一つ下げます</source>
        <translation>Lowers the value by one</translation>
    </message>
    <message>
        <source>上下の矢印で値を変えます。いまの値: %1</source>
        <translation>Use the up and down arrows to change the value. Current value: %1</translation>
    </message>
</context>
<context>
    <name>vantreo::TestNoteDialog</name>
    <message>
        <source>テスト音の設定</source>
        <translation>Test Note Settings</translation>
    </message>
    <message>
        <source>チャンネル</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>テスト音を送る MIDI チャンネル (1～16)</source>
        <translation>The MIDI channel the test notes are sent on (1 to 16)</translation>
    </message>
    <message>
        <source>チャンネル(&amp;C):</source>
        <translation>&amp;Channel:</translation>
    </message>
    <message>
        <source>単音 (C)</source>
        <translation>Single note (C)</translation>
    </message>
    <message>
        <source>和音 (C・E・G)</source>
        <translation>Chord (C, E, G)</translation>
    </message>
    <message>
        <source>アルペジオ (C・E・G・C)</source>
        <translation>Arpeggio (C, E, G, C)</translation>
    </message>
    <message>
        <source>フレーズ</source>
        <translation>Phrase</translation>
    </message>
    <message>
        <source>テスト音が鳴らす音</source>
        <translation>What the test notes play</translation>
    </message>
    <message>
        <source>フレーズ(&amp;P):</source>
        <translation>&amp;Phrase:</translation>
    </message>
    <message>
        <source>ベロシティ</source>
        <translation>Velocity</translation>
    </message>
    <message>
        <source>テスト音の強さ (1～127)</source>
        <translation>How hard the test notes are played (1 to 127)</translation>
    </message>
    <message>
        <source>ベロシティ(&amp;V):</source>
        <translation>&amp;Velocity:</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>繰り返し間隔</source>
        <translation>Repeat interval</translation>
    </message>
    <message>
        <source>フレーズを繰り返す間隔 (秒)</source>
        <translation>The time between repeats of the phrase, in seconds</translation>
    </message>
    <message>
        <source>繰り返し間隔(&amp;I):</source>
        <translation>Repeat &amp;interval:</translation>
    </message>
</context>
</TS>
