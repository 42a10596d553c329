// Moving a file to the system's trash, from where the user can bring it
// back: the library's 削除 and 名前の変更 never delete a setup for good.
#pragma once

#include <QString>

namespace vantreo {

// Moves the file at `path` to the trash; false when it stayed where it was.
//
// Linux: the freedesktop.org trash of the file's disk, through Qt. Windows:
// the Recycle Bin, through the shell's own file operation with undo
// allowed (the call every version of Windows and wine carry out; Qt's way
// asks for an interface that wine does not have). A drive without a Recycle
// Bin (a network share) makes the system ask before it deletes the file for
// good.
bool MoveToTrash(const QString& path);

}  // namespace vantreo
