/*
 * Builds an update package in memory, wraps it in a cabinet on disk and signs bytes with a key
 * made at run time. The steps are independent: a caller passes the result of update_table() to
 * write_cabinet(), reads the finished file back and gives those bytes to sign(). GLib and OpenSSL
 * objects are mostly held by owning pointers, so early returns release them.
 */
#include "tools/platform_sim/update_package.h"

#include <libgcab.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace platform_sim {

namespace {

void put_int32(std::string& out, int64_t value)
{
    // The value is reduced to its low 32 bits and written lowest byte first: 300 becomes 2C 01 00
    // 00.
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

template <class T>
struct unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using g_ptr = std::unique_ptr<T, unref<T>>;

}  // namespace

std::string update_table(const std::vector<update_file>& files)
{
    std::string entries;
    for (const update_file& f : files) {
        put_int32(entries, static_cast<int64_t>(f.name.size()));
        entries += f.name;
        put_int32(entries, f.path_code);
        put_int32(entries, static_cast<int64_t>(f.content.size()));
        entries += f.content;
    }
    std::string table;
    // The 8 counts this word and the entry count. One file "a" holding "xyz" makes an entry of 4 +
    // 1 + 4 + 4 + 3 = 16 bytes, so the total is 24.
    put_int32(table, static_cast<int64_t>(8 + entries.size()));
    put_int32(table, static_cast<int64_t>(files.size()));
    return table + entries;
}

bool write_cabinet(const std::string& cab_path, const std::string& inner_name, const std::string& bytes)
{
    const g_ptr<GCabCabinet> cabinet(gcab_cabinet_new());
    const g_ptr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    const g_ptr<GCabFile> file(gcab_file_new_with_bytes(inner_name.c_str(), data));
    g_bytes_unref(data);
    GError* error = nullptr;
    const g_ptr<GFile> target(g_file_new_for_path(cab_path.c_str()));
    // Each step runs only if the one before it succeeded, so error is still unset when passed on,
    // as GLib requires.
    bool written = gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &error) &&
                   gcab_cabinet_add_folder(cabinet.get(), folder.get(), &error);
    GFileOutputStream* out = written ? g_file_replace(target.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &error)
                                     : nullptr;
    if (out != nullptr) {
        written = gcab_cabinet_write_simple(cabinet.get(), G_OUTPUT_STREAM(out), nullptr, nullptr, nullptr, &error);
        // The close stands before the && so that it happens even after a failed write; a failed
        // close also makes the result false.
        written = g_output_stream_close(G_OUTPUT_STREAM(out), nullptr, nullptr) && written;
        g_object_unref(out);
    }
    g_clear_error(&error);
    return written && out != nullptr;
}

signing_key::signing_key() : key_(nullptr)
{
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    // key_ has to be null here, which tells keygen to allocate the key itself.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key_) != 1)
        throw std::runtime_error("cannot make an update signing key");
}

signing_key::~signing_key() { EVP_PKEY_free(key_); }

std::string signing_key::public_base64() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_, raw, &length) != 1 || length != sizeof raw) return {};
    // 32 bytes encode to 44 base64 characters, and EVP_EncodeBlock adds a NUL, hence 45.
    unsigned char text[45];
    EVP_EncodeBlock(text, raw, sizeof raw);
    return std::string(reinterpret_cast<const char*>(text), 44);
}

std::string signing_key::sign(const std::string& bytes) const
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t length = signature.size();
    // Ed25519 does its own hashing, so the digest is null and the message is signed in one call
    // rather than piece by piece.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return {};
    signature.resize(length);
    return signature;
}

}  // namespace platform_sim
