#pragma once
// What the installer's tests share: a private temporary folder, zip archives made here with minizip,
// payload signatures with a key of the test's own, the installer's texts, and a picture of a folder tree.

#include "desktop/foundation/ResourceLoader.h"
#include "installer/model/PayloadSignature.h"
#include "platform/files.h"

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace installer_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "installer_testXXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ZipEntry {
    std::string name;
    std::string data;
    int method = Z_DEFLATED;
    unsigned mode = 0;  // unix mode bits; 0 for none
};

inline void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries, const char* comment = nullptr)
{
    fs::create_directories(fs::path(path).parent_path());
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = static_cast<uLong>(e.mode) << 16;
        const uLong madeBy = e.mode ? (3u << 8) | 20 : 20;
        ASSERT_EQ(zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                       e.method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, comment), ZIP_OK);
}

inline std::string ReadAll(const std::string& path)
{
    std::string text;
    platform::read_file(path, text);
    return text;
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh Ed25519 key: the PEM of its private half and its raw public half.
struct TestKey {
    std::string pem;
    std::string publicKey;
    TestKey()
    {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        pem.assign(data, static_cast<size_t>(length));
        BIO_free(out);
        publicKey.resize(32);
        size_t size = publicKey.size();
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &size);
        EVP_PKEY_free(key);
    }
    void Sign(const std::string& payload) const { WriteAll(payload + ".sig", SignPayload(ReadAll(payload), pem)); }
};

inline void LoadTexts(const char* package = "installer_en.zip")
{
    ASSERT_EQ(ResourceLoader::GetInstance().Load(std::string(ORVANTEL_INSTALLER_PACKAGES_DIR) + "/" + package), 0);
}

// Every file and folder below root with its content (folders as "<dir>"), so two moments compare whole.
// The setup lock's folder that setup programs leave beside a state folder is not part of it, and nor is
// a folder that holds nothing else.
inline std::map<std::string, std::string> Tree(const std::string& root)
{
    const std::string lock = ".orvantel-setup";
    std::map<std::string, std::string> tree;
    std::set<std::string> lockHolders;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        if (relative.filename() == lock) lockHolders.insert(relative.parent_path().string());
        if (std::find(relative.begin(), relative.end(), lock) != relative.end()) continue;
        tree[relative.string()] = it->is_directory() ? "<dir>" : ReadAll(it->path().string());
    }
    for (const std::string& holder : lockHolders) {
        const auto inside = tree.lower_bound(holder + "/");
        if (inside == tree.end() || inside->first.rfind(holder + "/", 0) != 0) tree.erase(holder);
    }
    return tree;
}

}  // namespace installer_test
