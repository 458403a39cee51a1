/*
 * Enciphers and deciphers 16-byte AES blocks with 16, 24 or 32-byte keys, either through the
 * aes_ni functions or through lookup tables computed at run time. MakeKey must succeed before
 * blocks are processed: it expands the key into round keys for both directions and stores them as
 * words for the table code and as bytes for aes_ni. The block functions then choose the path by
 * hardware_, set at construction. The buffer helpers at the end apply this to data of any length,
 * one block independent of the next.
 */
#include "service/foundation/public/AES.h"

#include "service/foundation/public/AES_ni.h"

#include <cstring>

namespace {

// Columns are held as 32-bit words with the column's first byte in the top eight bits.
struct tables {
    uint8_t sbox[256];
    uint8_t inv_sbox[256];
    uint32_t te[4][256];   // round tables: S-box value times the MixColumns column, four rotations
    uint32_t td[4][256];   // inverse round tables: inverse S-box value times 0E, 09, 0D, 0B
    uint32_t te4[4][256];  // S-box value shifted into each byte position
    uint32_t td4[4][256];  // inverse S-box value shifted likewise
    // Ten constants are enough: a 16-byte key uses all of them, longer keys fewer.
    uint32_t rcon[10];
};

uint32_t rotate_right8(uint32_t w) { return (w >> 8) | (w << 24); }

uint32_t column(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // The bytes are widened first, because shifting a promoted int by 24 could run into its sign
    // bit.
    return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | uint32_t{d};
}

// GF(2^8) with the reduction polynomial 0x11B, through powers of the generator 3.
struct field {
    uint8_t power[255];
    uint8_t log[256];

    // Powers of 3 pass through all 255 nonzero values, so one walk fills both arrays. The cast
    // drops the bit shifted out of the byte, and 0x1B is the rest of the polynomial.
    field()
    {
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = x;
            log[x] = static_cast<uint8_t>(i);
            x ^= static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));  // x * 3
        }
        // Zero has no logarithm; mul and inverse test for it before they look here.
        log[0] = 0;
    }
    uint8_t mul(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0) return 0;
        // Multiplying adds the logarithms, modulo 255 because the powers repeat after that many
        // steps. For example 0x80 times 2 gives 0x1B.
        return power[(log[a] + log[b]) % 255];
    }
    // The outer modulo is for a = 1, whose logarithm 0 would otherwise index power[255], past the
    // end.
    uint8_t inverse(uint8_t a) const { return a == 0 ? 0 : power[(255 - log[a]) % 255]; }
};

uint8_t rotate_left8(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }

tables build_tables()
{
    const field gf;
    tables t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = gf.inverse(static_cast<uint8_t>(i));
        // The inverse is mixed with four rotations of itself and 0x63. Entry 0 becomes 0x63, and
        // entry 1 becomes 0x1F ^ 0x63 = 0x7C.
        const uint8_t s = static_cast<uint8_t>(b ^ rotate_left8(b, 1) ^ rotate_left8(b, 2) ^ rotate_left8(b, 3) ^
                                               rotate_left8(b, 4) ^ 0x63);
        t.sbox[i] = s;
        t.inv_sbox[s] = static_cast<uint8_t>(i);
    }
    // A second loop is needed because inv_sbox is filled in the order of the S-box values and is
    // complete only after the first has ended.
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = t.sbox[i];
        const uint8_t is = t.inv_sbox[i];
        // For i = 0 the S-box value 0x63 gives the column C6 63 63 A5. Rotating it right by a byte
        // for each further table puts the factors where that row's byte needs them.
        uint32_t te = column(gf.mul(s, 2), s, s, gf.mul(s, 3));
        uint32_t td = column(gf.mul(is, 0x0E), gf.mul(is, 0x09), gf.mul(is, 0x0D), gf.mul(is, 0x0B));
        for (int r = 0; r < 4; ++r) {
            t.te[r][i] = te;
            t.td[r][i] = td;
            t.te4[r][i] = uint32_t{s} << (24 - 8 * r);
            t.td4[r][i] = uint32_t{is} << (24 - 8 * r);
            te = rotate_right8(te);
            td = rotate_right8(td);
        }
    }
    // Doubling in the field gives 01, 02, 04 up to 80, then 1B and 36; the constant sits in the
    // word's first byte.
    uint8_t rc = 1;
    for (uint32_t& r : t.rcon) {
        r = uint32_t{rc} << 24;
        rc = gf.mul(rc, 2);
    }
    return t;
}

// Built once, on first use; a function-local static is safe when several threads come first together.
const tables& lookup()
{
    static const tables t = build_tables();
    return t;
}

uint32_t load(const uint8_t* p) { return column(p[0], p[1], p[2], p[3]); }

void store(uint32_t w, uint8_t* p)
{
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

uint8_t byte_of(uint32_t w, int position) { return static_cast<uint8_t>(w >> (24 - 8 * position)); }

uint32_t sub_word(const tables& t, uint32_t w)
{
    return t.te4[0][byte_of(w, 0)] ^ t.te4[1][byte_of(w, 1)] ^ t.te4[2][byte_of(w, 2)] ^ t.te4[3][byte_of(w, 3)];
}

uint32_t inv_mix_column(const tables& t, uint32_t w)
{
    // td[r] starts from the inverse S-box, so feeding it S-box values leaves InvMixColumns alone.
    return t.td[0][t.sbox[byte_of(w, 0)]] ^ t.td[1][t.sbox[byte_of(w, 1)]] ^ t.td[2][t.sbox[byte_of(w, 2)]] ^
           t.td[3][t.sbox[byte_of(w, 3)]];
}

// One column of a round: byte r comes from the r-th column given (the state's columns rotated one
// way when enciphering, the other way when deciphering).
inline uint32_t column_of(const uint32_t (&table)[4][256], uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key)
{
    return table[0][a >> 24] ^ table[1][(b >> 16) & 0xFF] ^ table[2][(c >> 8) & 0xFF] ^ table[3][d & 0xFF] ^ key;
}

}  // namespace

// The processor is asked only when the fastest implementation is wanted; otherwise the tables are
// used.
CRijndael::CRijndael(implementation which) : hardware_(which == implementation::fastest && aes_ni::supported()) {}

// Any other key length returns false before a member is touched, so an earlier key stays in force.
bool CRijndael::MakeKey(const uint8_t* key, int key_length)
{
    if (key_length != 16 && key_length != 24 && key_length != 32) return false;
    const tables& t = lookup();
    const int nk = key_length / 4;
    // 16 key bytes give 10 rounds and 44 words, 24 give 12 and 52, 32 give 14 and 60.
    const int rounds = nk + 6;
    const int total = 4 * (rounds + 1);

    uint32_t* w = encrypt_keys_;
    for (int i = 0; i < nk; ++i) w[i] = load(key + 4 * i);
    for (int i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // The first word of each group of nk is rotated left by a byte, put through the S-box
            // and given the round constant; for a 16-byte key, word 4 uses rcon[0].
            temp = sub_word(t, (temp << 8) | (temp >> 24)) ^ t.rcon[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys get this extra substitution, halfway through each group of eight
            // words.
            temp = sub_word(t, temp);
        }
        w[i] = w[i - nk] ^ temp;
    }

    // Equivalent inverse cipher: round keys in reverse order, inner ones through InvMixColumns.
    for (int round = 0; round <= rounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t k = encrypt_keys_[4 * (rounds - round) + c];
            // The first and last keys stay as they are, since they are not combined with an
            // InvMixColumns step. The inner ones must be transformed because the td tables apply
            // that step before the key is added.
            decrypt_keys_[4 * round + c] = (round == 0 || round == rounds) ? k : inv_mix_column(t, k);
        }
    }
    // The words are written top byte first, so the byte copies keep the key's own byte order
    // whatever the processor's.
    for (int i = 0; i < total; ++i) {
        store(encrypt_keys_[i], encrypt_key_bytes_ + 4 * i);
        store(decrypt_keys_[i], decrypt_key_bytes_ + 4 * i);
    }
    rounds_ = rounds;
    return true;
}

void CRijndael::EncryptBlock(const uint8_t* in, uint8_t* out) const { EncryptBlocks(in, out, 1); }

void CRijndael::DecryptBlock(const uint8_t* in, uint8_t* out) const { DecryptBlocks(in, out, 1); }

void CRijndael::EncryptBlocks(const uint8_t* in, uint8_t* out, int blocks) const
{
    // The block count must not be negative, as the conversion to size_t would make it enormous.
    if (hardware_) return aes_ni::encrypt_blocks(encrypt_key_bytes_, rounds_, in, out, static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i) encrypt_with_tables(in + kBlockSize * i, out + kBlockSize * i);
}

void CRijndael::DecryptBlocks(const uint8_t* in, uint8_t* out, int blocks) const
{
    if (hardware_) return aes_ni::decrypt_blocks(decrypt_key_bytes_, rounds_, in, out, static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i) decrypt_with_tables(in + kBlockSize * i, out + kBlockSize * i);
}

void CRijndael::encrypt_with_tables(const uint8_t* in, uint8_t* out) const
{
    const tables& t = lookup();
    const uint32_t* rk = encrypt_keys_;
    // The whole block is read before anything is stored, so on this path in and out may be the
    // same block.
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int round = 1; round < rounds_; ++round) {
        rk += 4;
        // Taking the bytes from successive columns performs ShiftRows, while the table supplies
        // SubBytes and MixColumns in the same lookup.
        const uint32_t n0 = column_of(t.te, s0, s1, s2, s3, rk[0]);
        const uint32_t n1 = column_of(t.te, s1, s2, s3, s0, rk[1]);
        const uint32_t n2 = column_of(t.te, s2, s3, s0, s1, rk[2]);
        // The old s0, s1 and s2 are still needed for this column, which is why the new ones wait
        // in n0 to n2 until it is done.
        s3 = column_of(t.te, s3, s0, s1, s2, rk[3]);
        s0 = n0, s1 = n1, s2 = n2;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses te4, which holds plain S-box values.
    store(column_of(t.te4, s0, s1, s2, s3, rk[0]), out);
    store(column_of(t.te4, s1, s2, s3, s0, rk[1]), out + 4);
    store(column_of(t.te4, s2, s3, s0, s1, rk[2]), out + 8);
    store(column_of(t.te4, s3, s0, s1, s2, rk[3]), out + 12);
}

void CRijndael::decrypt_with_tables(const uint8_t* in, uint8_t* out) const
{
    const tables& t = lookup();
    const uint32_t* rk = decrypt_keys_;
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int round = 1; round < rounds_; ++round) {
        rk += 4;
        // The columns are taken in the opposite direction to enciphering, which undoes ShiftRows.
        const uint32_t n0 = column_of(t.td, s0, s3, s2, s1, rk[0]);
        const uint32_t n1 = column_of(t.td, s1, s0, s3, s2, rk[1]);
        const uint32_t n2 = column_of(t.td, s2, s1, s0, s3, rk[2]);
        s3 = column_of(t.td, s3, s2, s1, s0, rk[3]);
        s0 = n0, s1 = n1, s2 = n2;
    }
    rk += 4;
    store(column_of(t.td4, s0, s3, s2, s1, rk[0]), out);
    store(column_of(t.td4, s1, s0, s3, s2, rk[1]), out + 4);
    store(column_of(t.td4, s2, s1, s0, s3, rk[2]), out + 8);
    store(column_of(t.td4, s3, s2, s1, s0, rk[3]), out + 12);
}

// Returns the number of bytes written, the length rounded up to a full block, and output must have
// room for that many. For 20 bytes, 16 are enciphered directly, the other 4 are followed by 12
// blanks, and the result is 32. The true length is not recorded, so a caller that needs it must
// keep it.
int encipher_buffer(const CRijndael& cipher, const void* input, int length, void* output)
{
    if (length <= 0) return 0;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    constexpr int kBlock = CRijndael::kBlockSize;
    const int whole = length / kBlock * kBlock;
    cipher.EncryptBlocks(in, out, whole / kBlock);
    if (whole == length) return length;

    uint8_t last[kBlock];
    // The block is filled with blanks first and the remaining bytes are laid over its start, so no
    // byte of it is left unset.
    std::memset(last, 0x20, sizeof last);
    std::memcpy(last, in + whole, static_cast<size_t>(length - whole));
    cipher.EncryptBlock(last, out + whole);
    return whole + kBlock;
}

// Only whole blocks are processed: with a length of 20, the first 16 bytes are deciphered and
// nothing is written for the last 4. Blanks added when enciphering stay in the output.
void decipher_buffer(const CRijndael& cipher, const void* input, int length, void* output)
{
    if (length <= 0) return;
    cipher.DecryptBlocks(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), length / CRijndael::kBlockSize);
}
