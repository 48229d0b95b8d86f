// The installer goes into a new folder under the user's temporary folder
// whose access list admits no other user, and is started through
// the shell with the verb "open", so that an installer that asks for
// elevation gets its prompt, and with a shown window.
#include <windows.h>

#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/utf16.hpp"
#include "platform/installer_start.hpp"
#include "platform/os_error_text.hpp"
#include "platform/shell_execute_error.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalFreer>;

std::wstring to_wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

Status step_failed(std::string_view step, DWORD code) {
    return fail(std::string(step) + ": " +
                describe_os_error(utf16_to_utf8_lossy(system_error_text(code)), static_cast<long>(code)));
}

// Full access for the current user, inherited by what the folder holds, and
// nothing inherited from the temporary folder. The system and elevated
// administrators keep the access they have to the temporary folder itself:
// an installer that asks for elevation is started by a system service, and
// may then run as another (administrator) account that reads its own file.
std::optional<std::wstring> private_folder_descriptor(DWORD& error) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    wchar_t* raw_sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &raw_sid)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    LocalMemory<wchar_t> sid(raw_sid);
    return std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + sid.get() + L")";
}

// Removes the installer and its folder, unless the installer started.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder() {
        if (kept_ || folder_.empty()) return;
        if (!file_.empty()) ::DeleteFileW(file_.c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    Status create() {
        wchar_t temporary[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
        // A longer path than the buffer holds sets no last error.
        if (length == 0 || length > MAX_PATH)
            return step_failed(kInstallerFolderFailed, length == 0 ? ::GetLastError() : ERROR_BUFFER_OVERFLOW);
        DWORD error = 0;
        const std::optional<std::wstring> descriptor_text = private_folder_descriptor(error);
        if (!descriptor_text) return step_failed(kInstallerFolderFailed, error);
        PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text->c_str(), SDDL_REVISION_1,
                                                                     &raw_descriptor, nullptr))
            return step_failed(kInstallerFolderFailed, ::GetLastError());
        LocalMemory<void> descriptor(raw_descriptor);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        // The name only has to be new: creation fails on a name that exists,
        // so a folder made beforehand by someone else is never used.
        for (DWORD attempt = 0; attempt < 100; ++attempt) {
            std::wstring candidate = std::wstring(temporary, length) + L"kestrune-update-" +
                                     std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt);
            if (::CreateDirectoryW(candidate.c_str(), &attributes)) {
                folder_ = std::move(candidate);
                return {};
            }
            if (::GetLastError() != ERROR_ALREADY_EXISTS) return step_failed(kInstallerFolderFailed, ::GetLastError());
        }
        return step_failed(kInstallerFolderFailed, ERROR_ALREADY_EXISTS);
    }

    Status write(const std::wstring& name, std::span<const std::uint8_t> bytes) {
        file_ = folder_ + L"\\" + name;
        UniqueHandle file(::CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            file.release();
            file_.clear();
            return step_failed(kInstallerWriteFailed, ::GetLastError());
        }
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
                return step_failed(kInstallerWriteFailed, ::GetLastError());
            bytes = bytes.subspan(written);
        }
        return {};
    }

    const std::wstring& folder() const { return folder_; }
    const std::wstring& file() const { return file_; }
    void keep() { kept_ = true; }

private:
    std::wstring folder_;
    std::wstring file_;
    bool kept_ = false;
};

// The shell may hand the request to extensions that expect COM on the thread.
class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

class WindowsInstallerStarter final : public InstallerStarter {
public:
    Status start_installer(std::span<const std::uint8_t> package, const std::string& file_stem) override {
        PrivateFolder folder;
        if (auto created = folder.create(); !created) return created;
        if (auto written = folder.write(to_wide(file_stem) + L".exe", package); !written) return written;

        ComApartment apartment;
        ::SetLastError(ERROR_SUCCESS);
        const auto started = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", folder.file().c_str(), nullptr, folder.folder().c_str(), SW_SHOW));
        // Values up to 32 are failures.
        if (started <= 32)
            return step_failed(kInstallerStartFailed, shell_execute_error_code(started, ::GetLastError()));
        folder.keep();
        return {};
    }
};

}  // namespace

InstallerStarter& system_installer_starter() {
    static WindowsInstallerStarter starter;
    return starter;
}

std::string_view installer_package_target() { return "windows-x86_64"; }

}  // namespace kestrune::platform
