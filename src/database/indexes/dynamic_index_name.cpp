/*
 * Derives an index's name from its table and key columns, and builds the statement that creates
 * it. The quoted column list feeds both the hash and the statement, so a change to its format
 * renames every index made from then on, and existing ones are no longer found under their
 * computed names. Table case does not affect the name, but column case, column order and DESC do.
 */
#include "database/indexes/dynamic_index_name.hpp"

#include <array>
#include <memory>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace kestrune {
namespace {

struct MacDeleter {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::uint64_t siphash13_zero_key(std::string_view bytes) {
    // OpenSSL's SipHash takes its round counts as parameters; the fetched
    // algorithm is kept, as fetching is the costly part.
    static const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr));
    // A failed fetch leaves the context null, which the check below turns into the zero result.
    std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    std::array<unsigned char, 16> key{};
    unsigned int hash_size = 8, c_rounds = 1, d_rounds = 3;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &hash_size),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
        OSSL_PARAM_construct_end(),
    };
    std::array<unsigned char, 8> out{};
    std::size_t out_size = 0;
    // Failing here would mean OpenSSL itself is broken; a zero hash then only
    // yields an index name that no schema index carries.
    if (!ctx || !EVP_MAC_init(ctx.get(), key.data(), key.size(), params) ||
        !EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ||
        !EVP_MAC_final(ctx.get(), out.data(), &out_size, out.size()) || out_size != out.size())
        return 0;
    std::uint64_t value = 0;  // the result's bytes are little-endian
    // Walks from the last byte down, so out[0] ends up lowest: bytes 01 02 followed by zeros give
    // 0x0201 on any host.
    for (std::size_t i = out.size(); i-- > 0;) value = (value << 8) | out[i];
    return value;
}

std::string index_column_list(const std::vector<IndexColumn>& columns) {
    std::string list;
    for (const IndexColumn& column : columns) {
        if (!list.empty()) list += ", ";
        list += '"' + column.name + '"';
        if (column.descending) list += " DESC";
    }
    return list;
}

std::string dynamic_index_name(std::string_view table, const std::vector<IndexColumn>& columns, unsigned attempt) {
    std::string hashed = index_column_list(columns) + '\xFF';
    if (attempt > 0) hashed += std::to_string(attempt);
    // The hex is not padded, so leading zeros vanish before the cut: 0x0123456789abcdef yields
    // 123456789abc, and a zero hash yields just "0".
    const std::string hex = fmt::format("{:x}", siphash13_zero_key(hashed));
    return "idx_" + lower_ascii(table) + "_dyn_" + hex.substr(0, 12);
}

std::string dynamic_index_statement(std::string_view name, std::string_view table,
                                    const std::vector<IndexColumn>& columns) {
    // With IF NOT EXISTS, a name already held by another index succeeds without building anything,
    // so the caller has to find a free name first.
    return fmt::format("CREATE INDEX IF NOT EXISTS \"{}\" ON \"{}\"({});", name, table, index_column_list(columns));
}

}  // namespace kestrune
