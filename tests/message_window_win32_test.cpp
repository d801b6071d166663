// The Windows Error box's fallback, under Wine: where Windows refuses to
// make the box, the text still reaches a reader. MessageBoxA is a stand-in
// here that answers 0, as Windows does when it cannot make the box: this
// file defines the import the call goes through (__imp_MessageBoxA), so the
// linker takes it in place of user32's. Started with no standard error and
// no console to attach to, as a double click starts velmora.exe, the text
// goes to the debugger's output: this test starts itself so, as the
// child's debugger, and reads what it says. Started with a standard error
// to a file and no console of its own, as `velmora.exe 2> errors.txt` from
// cmd.exe starts it, the text goes to the file, not to the console of the
// program that started it (the test's own, which the child could attach
// to). (What the console shows is not read here: Wine's console without a
// display tells nothing of it.)

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/message_window.h"

namespace {

int refusedBoxes = 0;

int WINAPI refusingMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
    ++refusedBoxes;
    return 0;
}

const char* const text = "Unknown DIB file format.";
const char* const childFlag = "--show-one-message";
const char* const childWithStandardErrorFlag = "--show-one-message-to-its-standard-error";

} // namespace

extern "C" {
// The import the program's MessageBoxA call reads its address from.
decltype(&refusingMessageBox) __imp_MessageBoxA = refusingMessageBox;
}

namespace {

// Runs this program with `flag`, no console, no standard input or output
// and `standardError` (null: none), as its debugger, and gives back what it
// wrote to the debugger's output and its exit status.
struct ChildRun {
    std::string debugOutput;
    DWORD status = 1;
};
ChildRun runChildUnderDebugger(const char* flag, HANDLE standardError = nullptr) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = "\"" + std::string(self) + "\" " + flag;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = standardError;
    PROCESS_INFORMATION process = {};
    ChildRun run;
    if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, standardError != nullptr,
                        DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return run;
    }
    // Until the child ends; ctest's time-out covers a child that hangs.
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE)) {
            ADD_FAILURE() << "WaitForDebugEvent failed: " << GetLastError();
            break;
        }
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            std::string said(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            if (!info.fUnicode && ReadProcessMemory(process.hProcess, info.lpDebugStringData, said.data(), said.size(), &read))
                run.debugOutput += std::string(said.c_str());
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is the debugger's to pass; any
            // other exception is the child's own.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) answer = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.status = event.u.ExitProcess.dwExitCode;
            ended = true;
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

TEST(MessageWindowWin32, GoesToTheDebuggersOutputWithNoStandardErrorAndNoConsole) {
    const ChildRun run = runChildUnderDebugger(childFlag);
    EXPECT_EQ(run.status, 0u) << "the child did not come through";
    EXPECT_NE(run.debugOutput.find(text), std::string::npos) << "the debugger's output was: " << run.debugOutput;
}

TEST(MessageWindowWin32, GoesToItsStandardErrorWhereItHasOne) {
    // A console of the test's own, which the child could attach to, as
    // cmd.exe's would be: the one Wine gives a program started from a pipe
    // is not one a child can attach to. The test's own output keeps going
    // where it went.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << "no console for the child to attach to: " << GetLastError();
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "velmora-errors.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make " << path;
    const ChildRun run = runChildUnderDebugger(childWithStandardErrorFlag, file);
    CloseHandle(file);
    std::string written;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) written.append(buffer, got);
        std::fclose(in);
    }
    DeleteFileA(path.c_str());
    EXPECT_EQ(run.status, 0u) << "the child did not come through";
    EXPECT_EQ(written, std::string(text) + "\r\n") // a text-mode stream's line end
        << "not in the file its standard error goes to";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == childFlag) {
        if (GetStdHandle(STD_ERROR_HANDLE) != nullptr || GetConsoleWindow() != nullptr) return 2; // not as asked
        showMessageWindow("Error", text);
        return refusedBoxes == 1 ? 0 : 3;
    }
    if (argc == 2 && std::string(argv[1]) == childWithStandardErrorFlag) {
        if (GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_DISK || GetConsoleWindow() != nullptr)
            return 2; // not as asked
        showMessageWindow("Error", text);
        std::fflush(stderr);
        return refusedBoxes == 1 ? 0 : 3;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
