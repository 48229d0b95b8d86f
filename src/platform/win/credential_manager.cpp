// The Windows Credential Manager: generic credentials of the signed-in user.
#include <windows.h>
#include <wincred.h>

#include <memory>

#include "platform/credential_backend.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform {

namespace {

// CredReadW returns a block allocated by the system, which has to go back through CredFree rather
// than delete.
struct CredFreeDeleter {
    void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};

// wchar_t is 16 bits on Windows, so the UTF-16 units are copied one for one. The copy also
// supplies the terminating NUL that a string_view does not promise.
std::wstring to_wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Holds no state: each call goes straight to the system's store, and read, write and remove all
// use the generic type, so they address the same entries.
class CredentialManager final : public CredentialBackend {
public:
    CredentialReadResult read(std::u16string_view target_name) override {
        std::wstring target = to_wide(target_name);
        CREDENTIALW* raw = nullptr;
        CredentialReadResult result;
        if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            // Fetched before anything else runs, since a later system call could overwrite the
            // thread's last error.
            DWORD code = ::GetLastError();
            result.status = code == ERROR_NOT_FOUND                ? CredentialReadStatus::NotFound
                            : code == ERROR_NO_SUCH_LOGON_SESSION ? CredentialReadStatus::NoAccess
                                                                   : CredentialReadStatus::Failed;
            result.error_code = code;
            result.error_text = system_error_text(code);
            return result;
        }
        // Owned from here on, so the block is freed even if copying the blob throws.
        std::unique_ptr<CREDENTIALW, CredFreeDeleter> credential(raw);
        const BYTE* blob = credential->CredentialBlob;
        result.status = CredentialReadStatus::Found;
        // The bytes are copied because the block is freed on return. A credential without a blob
        // is still Found, with an empty result.
        if (blob) result.blob.assign(blob, blob + credential->CredentialBlobSize);
        return result;
    }

    CredentialWriteResult write(const CredentialRecord& record) override {
        // CREDENTIALW wants pointers to mutable text, hence these local copies; they must outlive
        // the CredWriteW call.
        std::wstring target = to_wide(record.target_name);
        std::wstring user = to_wide(record.user_name);
        std::wstring comment = to_wide(record.comment);
        std::wstring empty_alias;
        CREDENTIALW credential{};
        credential.Flags = 0;
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.Comment = comment.data();
        credential.CredentialBlobSize = static_cast<DWORD>(record.blob.size());
        credential.CredentialBlob = const_cast<BYTE*>(record.blob.data());
        // Outlasts the logon session and can follow the user's roaming profile to other computers.
        credential.Persist = CRED_PERSIST_ENTERPRISE;
        credential.AttributeCount = 0;
        credential.Attributes = nullptr;
        credential.TargetAlias = empty_alias.data();
        credential.UserName = user.data();
        // With flags 0, an existing credential of the same target and type is replaced.
        if (!::CredWriteW(&credential, 0)) {
            DWORD code = ::GetLastError();
            return CredentialWriteResult{false, code, system_error_text(code)};
        }
        return CredentialWriteResult{true, 0, {}};
    }

    CredentialWriteResult remove(std::u16string_view target_name) override {
        std::wstring target = to_wide(target_name);
        if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
            DWORD code = ::GetLastError();
            // A credential that is already gone counts as removed, so removing twice succeeds.
            if (code != ERROR_NOT_FOUND) return CredentialWriteResult{false, code, system_error_text(code)};
        }
        return CredentialWriteResult{true, 0, {}};
    }
};

}  // namespace

std::shared_ptr<CredentialBackend> make_system_credential_backend() {
    return std::make_shared<CredentialManager>();
}

}  // namespace kestrune::platform
