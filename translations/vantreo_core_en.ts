<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>FileFormats</name>
    <message>
        <source>RCM98 ver2.0 PRT形式 (*.PRT)</source>
        <translation>RCM98 ver2.0 PRT format (*.PRT)</translation>
    </message>
</context>
<context>
    <name>IoError</name>
    <message>
        <source>ファイルが見つかりません</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>不正なファイル名です</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>オープンしたファイルが多すぎます</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>ファイルへのアクセスが拒否されました</source>
        <translation>File access denied</translation>
    </message>
    <message>
        <source>ファイルの末尾以降を読み込みました</source>
        <translation>Read beyond end of file</translation>
    </message>
    <message>
        <source>ディスクがいっぱいです</source>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>入力値が数値ではありません</source>
        <translation>Invalid numeric format</translation>
    </message>
    <message>
        <source>I/O エラー (errno %1)</source>
        <translation>I/O error (errno %1)</translation>
    </message>
    <message>
        <source>I/O エラー (%1)</source>
        <translation>I/O error (%1)</translation>
    </message>
</context>
<context>
    <name>Names</name>
    <message>
        <source>名前なし</source>
        <translation>Untitled</translation>
    </message>
</context>
<context>
    <name>Reader</name>
    <message>
        <source>ファイルが壊れています: %1 (位置 %2)</source>
        <translation>The file is damaged: %1 (offset %2)</translation>
    </message>
    <message>
        <source>このファイルにはエフェクトの設定がありません</source>
        <translation>This file holds no effect setup</translation>
    </message>
    <message>
        <source>%1の値 %2 は範囲外です (%3～%4)</source>
        <translation>%1: the value %2 is out of range (%3 to %4)</translation>
    </message>
    <message>
        <source>ヘッダーが途中で切れています</source>
        <translation>the header is cut short</translation>
    </message>
    <message>
        <source>ヘッダーが短すぎます</source>
        <translation>the header is too short</translation>
    </message>
    <message>
        <source>ヘッダーの長さがファイルの末尾を越えています</source>
        <translation>the header&apos;s length runs past the end of the file</translation>
    </message>
    <message>
        <source>SMF の形式 2 (独立したトラックの集まり) は読めません</source>
        <translation>SMF format 2 (a set of independent tracks) cannot be read</translation>
    </message>
    <message>
        <source>SMF の形式 %1 は不正です</source>
        <translation>SMF format %1 is invalid</translation>
    </message>
    <message>
        <source>イベントの長さがファイルの末尾を越えています</source>
        <translation>an event&apos;s length runs past the end of the file</translation>
    </message>
    <message>
        <source>イベントが途中で切れています</source>
        <translation>an event is cut short</translation>
    </message>
    <message>
        <source>エクスクルーシブに F7 がありません</source>
        <translation>an exclusive message has no F7</translation>
    </message>
    <message>
        <source>エクスクルーシブのデータが不正です</source>
        <translation>invalid exclusive data</translation>
    </message>
    <message>
        <source>メッセージの間に余分なバイト %1 があります</source>
        <translation>extra byte %1 between messages</translation>
    </message>
    <message>
        <source>システムエクスクルーシブに F7 がありません</source>
        <translation>a system exclusive message has no F7</translation>
    </message>
    <message>
        <source>MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません</source>
        <translation>Not a MIDI file (.mid), a PRT file (.prt) or a SysEx file (.syx)</translation>
    </message>
    <message>
        <source>名前に使えない文字があったので「?」に置き換えました</source>
        <translation>Characters not allowed in a name were replaced with &quot;?&quot;</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます (16 MiB まで)</source>
        <translation>The file is too large (16 MiB at most)</translation>
    </message>
</context>
<context>
    <name>Scan</name>
    <message>
        <source>フォルダのリンクが輪になっています</source>
        <translation>Folder links form a loop</translation>
    </message>
    <message>
        <source>フォルダへのアクセスが拒否されました</source>
        <translation>Folder access denied</translation>
    </message>
    <message>
        <source>フォルダが見つかりません</source>
        <translation>Folder not found</translation>
    </message>
    <message>
        <source>フォルダではありません</source>
        <translation>Not a folder</translation>
    </message>
    <message>
        <source>フォルダを読めません (%1)</source>
        <translation>Cannot read the folder (%1)</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>FX1 のエフェクトタイプ</source>
        <translation>FX1 effect type</translation>
    </message>
    <message>
        <source>FX1 のモジュレーションの強さ (INT)</source>
        <translation>FX1 modulation intensity (INT)</translation>
    </message>
    <message>
        <source>FX1 のモジュレーションソース (Source)</source>
        <translation>FX1 modulation source (Source)</translation>
    </message>
    <message>
        <source>FX2 のエフェクトタイプ</source>
        <translation>FX2 effect type</translation>
    </message>
    <message>
        <source>FX2 のモジュレーションの強さ (INT)</source>
        <translation>FX2 modulation intensity (INT)</translation>
    </message>
    <message>
        <source>FX2 のモジュレーションソース (Source)</source>
        <translation>FX2 modulation source (Source)</translation>
    </message>
    <message>
        <source>エフェクトの接続 (Place)</source>
        <translation>Effect placement (Place)</translation>
    </message>
    <message>
        <source>FX1 のバランス1</source>
        <translation>FX1 balance 1</translation>
    </message>
    <message>
        <source>FX2 のバランス1</source>
        <translation>FX2 balance 1</translation>
    </message>
    <message>
        <source>FX1 のバランス2</source>
        <translation>FX1 balance 2</translation>
    </message>
    <message>
        <source>FX2 のバランス2</source>
        <translation>FX2 balance 2</translation>
    </message>
</context>
<context>
    <name>SetupFile</name>
    <message>
        <source>通常のファイルではありません (FIFO やデバイスからは読み込みません)</source>
        <translation>Not a regular file (FIFOs and devices are not read)</translation>
    </message>
</context>
<context>
    <name>Smf</name>
    <message>
        <source>トラックが足りません</source>
        <translation>tracks are missing</translation>
    </message>
    <message>
        <source>チャンクの長さがファイルの末尾を越えています</source>
        <translation>a chunk&apos;s length runs past the end of the file</translation>
    </message>
    <message>
        <source>デルタタイムが読めません</source>
        <translation>a delta time cannot be read</translation>
    </message>
    <message>
        <source>イベントが途中で切れています</source>
        <translation>an event is cut short</translation>
    </message>
    <message>
        <source>ステータスのないデータバイト %1</source>
        <translation>data byte %1 without a status</translation>
    </message>
    <message>
        <source>チャンネルメッセージのデータが不正です</source>
        <translation>invalid channel message data</translation>
    </message>
    <message>
        <source>イベントの長さがトラックの末尾を越えています</source>
        <translation>an event&apos;s length runs past the end of the track</translation>
    </message>
    <message>
        <source>システムエクスクルーシブに F7 がありません</source>
        <translation>a system exclusive message has no F7</translation>
    </message>
    <message>
        <source>メタイベントが途中で切れています</source>
        <translation>a meta event is cut short</translation>
    </message>
    <message>
        <source>不明なステータス %1</source>
        <translation>unknown status %1</translation>
    </message>
</context>
<context>
    <name>Song</name>
    <message>
        <source>Standard MIDI File (.mid) ではありません</source>
        <translation>Not a Standard MIDI File (.mid)</translation>
    </message>
    <message>
        <source>この SMF にはトラックがありません</source>
        <translation>This SMF has no tracks</translation>
    </message>
    <message>
        <source>イベントの間が長すぎて書き込めません (トラック %1)</source>
        <translation>The time between two events is too long to write (track %1)</translation>
    </message>
    <message>
        <source>エフェクトのメッセージを %1 個削除し、%2 個書き込みました (トラック %3)</source>
        <translation>Effect messages removed: %1, written: %2 (track %3)</translation>
    </message>
    <message>
        <source>注意: 曲の最初のノート (%1 ティック目) が、エフェクトの設定が終わる %2 ティック目より前にあります</source>
        <translation>Warning: the song&apos;s first note (tick %1) comes before the effect setup is complete (tick %2)</translation>
    </message>
</context>
<context>
    <name>SongFile</name>
    <message>
        <source>通常のファイルではありません (フォルダです)</source>
        <translation>Not a regular file (it is a folder)</translation>
    </message>
</context>
</TS>
