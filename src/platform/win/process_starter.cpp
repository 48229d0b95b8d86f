/*
 * Starts a program by name and leaves it to run by itself. The name is looked up in an ordered
 * list of folders, the arguments are joined into one command line, and the child receives copies
 * of this process's standard handles and no others. Text is UTF-8 for callers and is converted to
 * UTF-16 for the system calls.
 */
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utf16.hpp"
#include "platform/command_line.hpp"
#include "platform/launch_text.hpp"
#include "platform/os_error_text.hpp"
#include "platform/process_start.hpp"
#include "platform/program_lookup.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform {

namespace {

// unique_ptr skips this for null but not for INVALID_HANDLE_VALUE, so that value must be filtered
// out before a handle is wrapped.
struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The list must have been initialized before it gets this deleter, and its memory must come from
// ::operator new.
struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        ::DeleteProcThreadAttributeList(list);
        ::operator delete(list);
    }
};
using UniqueAttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

std::string to_utf8(const wchar_t* text, std::size_t length) {
    auto units = reinterpret_cast<const char16_t*>(text);
    return utf16_to_utf8_lossy({units, length});
}

std::wstring to_wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

// Reads a folder or variable through an API that reports the size it needs.
template <class Reader>
std::string read_sized_text(Reader read) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        UINT length = read(buffer.data(), static_cast<UINT>(buffer.size()));
        // Zero stands for a failure as well as for an empty or missing value; both give an empty
        // text.
        if (length == 0) return {};
        if (length < buffer.size()) return to_utf8(buffer.data(), length);
        // When the text does not fit, length counts the terminating zero. A PATH of 300 characters
        // reports 301, and the next round returns 300, which fits.
        buffer.resize(length);
    }
}

std::string system_folder() {
    return read_sized_text([](wchar_t* out, UINT size) { return ::GetSystemDirectoryW(out, size); });
}

std::string windows_folder() {
    return read_sized_text([](wchar_t* out, UINT size) { return ::GetSystemWindowsDirectoryW(out, size); });
}

std::string path_variable() {
    return read_sized_text([](wchar_t* out, UINT size) {
        return static_cast<UINT>(::GetEnvironmentVariableW(L"PATH", out, size));
    });
}

// The system's own folders come first, so that a program of the same name
// planted in a user-writable folder (the application's own, or one on PATH)
// never wins; the application's folder is not searched at all.
std::vector<std::string> lookup_folders() {
    std::string system = system_folder();
    // Without a system folder the second entry is left empty too, since the suffix alone would
    // name a folder at the root of the current drive.
    std::vector<std::string> folders{system, system.empty() ? std::string() : system + "\\WindowsPowerShell\\v1.0",
                                     windows_folder()};
    for (std::string& folder : split_search_path(path_variable(), ';')) folders.push_back(std::move(folder));
    return folders;
}

bool is_file(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Status last_error() {
    // The last error is read before anything else here can change it.
    const DWORD code = failed_call_code(::GetLastError());
    return fail(describe_os_error(utf16_to_utf8_lossy(system_error_text(code)), static_cast<long>(code)));
}

// An inheritable copy of one standard handle, or nothing when this process
// has none (a program without a console).
std::optional<UniqueHandle> inheritable_copy(DWORD which) {
    HANDLE original = ::GetStdHandle(which);
    if (original == nullptr || original == INVALID_HANDLE_VALUE) return std::nullopt;
    HANDLE copy = nullptr;
    // TRUE makes the copy inheritable. The original keeps its own setting, so other children
    // started by this process are not affected.
    if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return std::nullopt;
    return UniqueHandle(copy);
}

class WindowsProcessStarter final : public ProcessStarter {
public:
    Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override {
        // This has to come first: the system reads its texts up to the first zero, and would
        // silently cut off whatever follows one.
        if (auto checked = check_no_nul(program, arguments); !checked) return checked;
        // The extension is added here, so callers pass the bare name, and scripts such as .cmd
        // files are not found.
        std::optional<std::string> path = find_program(program + ".exe", lookup_folders(), '\\', is_file);
        if (!path) return fail("program not found");

        std::wstring application = to_wide(*path);
        std::wstring command_line = to_wide(build_command_line(program, arguments));

        // The standard handles are passed explicitly and are the only ones the
        // child inherits.
        std::optional<UniqueHandle> input = inheritable_copy(STD_INPUT_HANDLE);
        std::optional<UniqueHandle> output = inheritable_copy(STD_OUTPUT_HANDLE);
        std::optional<UniqueHandle> error = inheritable_copy(STD_ERROR_HANDLE);
        std::vector<HANDLE> inherited;
        // Only handles that exist go into the list. With no console and no redirection it stays
        // empty.
        for (const auto* handle : {&input, &output, &error})
            if (*handle) inherited.push_back(handle->value().get());

        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input ? input->get() : nullptr;
        startup.StartupInfo.hStdOutput = output ? output->get() : nullptr;
        startup.StartupInfo.hStdError = error ? error->get() : nullptr;

        UniqueAttributeList attributes;
        DWORD flags = 0;
        if (!inherited.empty()) {
            // The first call is expected to fail; it only reports how much memory a list with one
            // attribute needs.
            SIZE_T size = 0;
            ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
            auto* list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::operator new(size));
            if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
                ::operator delete(list);
                return last_error();
            }
            // Ownership moves only now, because the deleter may not run on a list that failed to
            // initialize.
            attributes.reset(list);
            // The list keeps a pointer to the handle array instead of a copy, so inherited must
            // stay alive and unchanged until CreateProcessW has returned.
            if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                             inherited.size() * sizeof(HANDLE), nullptr, nullptr))
                return last_error();
            startup.lpAttributeList = list;
            flags = EXTENDED_STARTUPINFO_PRESENT;
        }

        PROCESS_INFORMATION process{};
        // The full path is given as the application, so the system does no search of its own. The
        // command line is passed as writable memory because CreateProcessW may modify it.
        // Inheritance must be on for the handle list to work.
        if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                              inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr, &startup.StartupInfo,
                              &process))
            return last_error();
        // The child is never waited for; its handles go at once.
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return {};
    }
};

}  // namespace

ProcessStarter& system_process_starter() {
    static WindowsProcessStarter starter;
    return starter;
}

}  // namespace kestrune::platform
