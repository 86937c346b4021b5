#!/usr/bin/env python3
"""The Windows calls one program made, counted from wine's relay log.

  relay_calls.py PROGRAM.exe RECORDS < LOG

LOG is the standard error of `WINEDEBUG=+pid,+relay,+loaddll wine
PROGRAM.exe ...`, with the relay restricted to calls from PROGRAM.exe
(RelayFromInclude) so that the calls the system's own libraries make inside
it are not logged.  Only the calls whose return address lies in PROGRAM.exe's
image, in the process that loaded it, are counted: the program's own calls,
never the nested ones of kernelbase into ntdll, nor those of the other
processes wine starts.

Each call is put in one of three groups:
  file     a call that touches the file system: the file, directory, link,
           rename, notice and volume functions, and a call on a handle the
           program opened as a file or directory (CloseHandle, ReadFile,
           WriteFile, GetFileType, ... of such a handle)
  console  a console function, or a call on a standard handle (GetStdHandle)
  other    everything else (clocks, memory, events, conversions), not shown
Prints "GROUP NAME COUNT PER_RECORD" lines, the totals of each group as
"GROUP (total) COUNT PER_RECORD", file calls first, each group by count.
Fails when no process loaded PROGRAM.exe.
"""

import collections
import os
import re
import struct
import sys

# Functions that touch the file system whatever handle they are given.
FILE_FUNCTIONS = {
    "CancelIo", "CancelIoEx", "CopyFileW", "CreateDirectoryW", "CreateFileA", "CreateFileW", "CreateFile2",
    "CreateHardLinkW", "CreateSymbolicLinkW", "DeleteFileA", "DeleteFileW", "DeviceIoControl", "FindClose",
    "FindFirstChangeNotificationW", "FindFirstFileA", "FindFirstFileExW", "FindFirstFileW", "FindNextChangeNotification",
    "FindNextFileA", "FindNextFileW", "GetCurrentDirectoryW", "GetDiskFreeSpaceExW", "GetDriveTypeW",
    "GetFileAttributesA", "GetFileAttributesExW", "GetFileAttributesW", "GetFileInformationByHandle",
    "GetFileInformationByHandleEx", "GetFileSize", "GetFileSizeEx", "GetFileTime", "GetFinalPathNameByHandleW",
    "GetFullPathNameW", "GetLongPathNameW", "GetOverlappedResult", "GetOverlappedResultEx", "GetShortPathNameW",
    "GetVolumeInformationByHandleW", "GetVolumeInformationW", "GetVolumePathNameW", "LockFileEx", "MoveFileExW",
    "MoveFileW", "MoveFileWithProgressW", "ReadDirectoryChangesExW", "ReadDirectoryChangesW", "RemoveDirectoryW",
    "ReOpenFile", "ReplaceFileW", "SetCurrentDirectoryW", "SetEndOfFile", "SetFileAttributesW",
    "SetFileInformationByHandle", "SetFileTime", "UnlockFileEx", "NtCreateFile", "NtDeleteFile",
    "NtFlushBuffersFile", "NtNotifyChangeDirectoryFile", "NtOpenFile", "NtQueryAttributesFile",
    "NtQueryDirectoryFile", "NtQueryDirectoryFileEx", "NtQueryFullAttributesFile", "NtQueryInformationFile",
    "NtQueryVolumeInformationFile", "NtReadFile", "NtSetInformationFile", "NtWriteFile",
    # The C runtime's own file calls, should the program make any.
    "_wfopen", "fopen", "fread", "fwrite", "fclose", "fgets", "_wopen", "_open", "_read", "_write", "_close",
    "_wstat64", "_stat64", "_wrename", "rename", "_wunlink", "_unlink", "_wremove", "remove",
}
# Functions of a handle: a file call on a handle the program opened as a
# file, a console call on a standard handle, else another call.
HANDLE_FUNCTIONS = {
    "CloseHandle", "FlushFileBuffers", "GetFileType", "NtClose", "ReadFile", "SetFilePointer", "SetFilePointerEx",
    "WaitForSingleObject", "WriteFile",
}
CONSOLE_FUNCTIONS = {
    "FlushConsoleInputBuffer", "GetConsoleCP", "GetConsoleCursorInfo", "GetConsoleMode", "GetConsoleOutputCP",
    "GetConsoleScreenBufferInfo", "GetConsoleScreenBufferInfoEx", "GetNumberOfConsoleInputEvents", "GetStdHandle",
    "PeekConsoleInputW", "PeekNamedPipe", "ReadConsoleInputW", "ReadConsoleW", "SetConsoleCtrlHandler",
    "SetConsoleCursorInfo", "SetConsoleCursorPosition", "SetConsoleMode", "SetConsoleTextAttribute",
    "SetStdHandle", "WriteConsoleInputW", "WriteConsoleW",
}
# The calls that give a handle of a file or directory.
OPENING = {"CreateFileA", "CreateFileW", "CreateFile2", "ReOpenFile"}

LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"(.*)" at ([0-9a-f]+)')
CALL = re.compile(r"^([0-9a-f]+):([0-9a-f]+):Call (?:[\w.]+\.)?(\w+)\((.*)\) ret=([0-9a-f]+)$")
RET = re.compile(r"^([0-9a-f]+):([0-9a-f]+):Ret  (?:[\w.]+\.)?(\w+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$")
INVALID = {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF, 0}


def image_size(path):
    """SizeOfImage from the PE header of path."""
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    if head[pe:pe + 4] != b"PE\0\0":
        sys.exit("relay_calls.py: %s is no PE image" % path)
    return struct.unpack_from("<I", head, pe + 24 + 56)[0]


def first_argument(arguments):
    word = arguments.split(",", 1)[0].strip()
    try:
        return int(word, 16)
    except ValueError:
        return None


def count(program, lines):
    name = os.path.basename(program).lower()
    size = image_size(program)
    pid, base = None, None
    counts = {"file": collections.Counter(), "console": collections.Counter(), "other": collections.Counter()}
    file_handles, std_handles = set(), set()
    waiting = {}  # (thread, function, return address) -> the call's first argument
    for line in lines:
        if pid is None:
            loaded = LOADED.match(line)
            if loaded and loaded.group(2).replace("\\\\", "\\").lower().endswith("\\" + name):
                pid, base = loaded.group(1), int(loaded.group(3), 16)
            continue
        call = CALL.match(line)
        if call:
            if call.group(1) != pid or not base <= int(call.group(5), 16) < base + size:
                continue
            function, argument = call.group(3), first_argument(call.group(4))
            if function in FILE_FUNCTIONS:
                group = "file"
            elif function in CONSOLE_FUNCTIONS:
                group = "console"
            elif function in HANDLE_FUNCTIONS:
                group = "file" if argument in file_handles else "console" if argument in std_handles else "other"
                if function in ("CloseHandle", "NtClose"):
                    file_handles.discard(argument)
            else:
                group = "other"
            counts[group][function] += 1
            if function in OPENING or function == "GetStdHandle":
                waiting[(call.group(2), function, call.group(5))] = argument
            continue
        ret = RET.match(line)
        if ret and ret.group(1) == pid and (ret.group(2), ret.group(3), ret.group(5)) in waiting:
            del waiting[(ret.group(2), ret.group(3), ret.group(5))]
            handle = int(ret.group(4), 16)
            if handle not in INVALID:
                (std_handles if ret.group(3) == "GetStdHandle" else file_handles).add(handle)
    if pid is None:
        sys.exit("relay_calls.py: no process loaded %s: is +loaddll in WINEDEBUG?" % name)
    return counts


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: relay_calls.py PROGRAM.exe RECORDS < LOG")
    records = int(sys.argv[2])
    counts = count(sys.argv[1], sys.stdin)
    for group in ("file", "console"):
        calls = counts[group]
        total = sum(calls.values())
        print("%-8s %-32s %8d %8.3f" % (group, "(total)", total, total / records))
        for function, n in sorted(calls.items(), key=lambda item: (-item[1], item[0])):
            print("%-8s %-32s %8d %8.3f" % (group, function, n, n / records))


if __name__ == "__main__":
    main()
