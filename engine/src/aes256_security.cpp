// SPDX-License-Identifier: Apache-2.0
#include "aes256_security.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "engine_thread.h"
#include "shared/revision6_hash.h"

namespace vornex {
namespace {

// A buffer that held a secret, wiped when it goes, however it goes.
struct Wiped {
    Bytes& bytes;
    ~Wiped() { Wipe(&bytes); }
};

// The shared password hash's digests and cipher, from the engine's seam.
class EnginePrimitives final : public pellucid::shared::Revision6Primitives {
public:
    bool Sha2(unsigned bits, const unsigned char* data, size_t length, unsigned char* out) override {
        return Sha2Into(bits, data, length, out);
    }
    bool Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                          size_t length) override {
        return Aes128CbcEncryptInPlace(key, iv, data, length);
    }
};

// Work run on a thread of its own when the system gives one, or in Wait
// on the caller's when it does not; either way it has run once Wait
// returns. The work must not throw (a hash that runs out of memory leaves
// its result empty, which the caller checks).
class Beside {
public:
    template <typename F>
    explicit Beside(F work) : work_(std::move(work)) {
        thread_.Start([this] { Run(); });
    }
    ~Beside() { Wait(); }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    void Wait() {
        if (thread_.Started())
            thread_.Join();
        else if (!ran_)
            Run();
        ran_ = true;
    }

private:
    void Run() {
        try {
            work_();
        } catch (...) {
        }
    }
    std::function<void()> work_;
    EngineThread thread_;
    bool ran_ = false;
};

}  // namespace

Bytes HashRevision6(const Bytes& password, const unsigned char salt[8], const Bytes& user_key) {
    EnginePrimitives primitives;
    Bytes out(32);
    if (!pellucid::shared::HashRevision6(primitives, password.data(), password.size(), salt, user_key.data(),
                                         user_key.size(), out.data()))
        return {};  // a backend that fails answers short results; so does this, then
    return out;
}

Aes256Security::Aes256Security() : file_key{} {}
Aes256Security::~Aes256Security() = default;

struct Aes256Security::Derivation {
    Bytes pw;
    Bytes key;                // the file key, which /UE and /OE wrap
    unsigned char salts[32];  // user validation, user key, owner validation, owner key
    Bytes o, u, oe, ue;
    bool ok = false;
    EngineThread thread;

    ~Derivation() {
        thread.Join();
        Wipe(&pw);
        Wipe(&key);
    }

    // On the derivation's thread; the password and key copies are wiped as
    // soon as the hashes are done, not when the document ends.
    void Run() {
        try {
            ok = Derive();
        } catch (...) {  // out of memory: Finish reports it
            ok = false;
        }
        Wipe(&pw);
        Wipe(&key);
    }

    bool Derive() {
        const unsigned char zero_iv[16] = {};
        const Bytes none;
        // Of the four password hashes only the owner's two need another's
        // result (/U). The user key hash runs beside /U, and the owner key
        // hash beside /O from the moment /U is known, whether or not the
        // user key hash is done.
        Bytes user_key_hash, owner_key_hash;
        const Wiped user_key_hash_wiped{user_key_hash}, owner_key_hash_wiped{owner_key_hash};
        {
            Beside user_key([&] { user_key_hash = HashRevision6(pw, salts + 8, none); });
            u = HashRevision6(pw, salts, none);
            if (u.size() != 32) return false;  // (leaving the block waits for the hash beside)
            u.insert(u.end(), salts, salts + 16);
            Beside owner_key([&] { owner_key_hash = HashRevision6(pw, salts + 24, u); });
            o = HashRevision6(pw, salts + 16, u);
            owner_key.Wait();
            user_key.Wait();
        }
        if (user_key_hash.size() != 32 || o.size() != 32 || owner_key_hash.size() != 32) return false;
        ue = Aes256CbcEncrypt(user_key_hash.data(), zero_iv, key);
        o.insert(o.end(), salts + 16, salts + 32);
        oe = Aes256CbcEncrypt(owner_key_hash.data(), zero_iv, key);
        return ue.size() == 32 && oe.size() == 32;
    }
};

bool StartAes256Security(const char* password, size_t length, Aes256Security* s) {
    s->derivation.reset();
    s->o.clear();
    s->u.clear();
    s->oe.clear();
    s->ue.clear();
    auto d = std::make_unique<Aes256Security::Derivation>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(password);
    d->pw.assign(bytes, bytes + std::min(length, pellucid::shared::kRevision6PasswordLimit));
    unsigned char tail[4];
    if (!RandomBytes(s->file_key, sizeof s->file_key) || !RandomBytes(d->salts, sizeof d->salts) ||
        !RandomBytes(tail, sizeof tail))
        return false;
    d->key.assign(s->file_key, s->file_key + 32);

    unsigned char perms[16];
    const uint32_t p = static_cast<uint32_t>(kSecurePermissions);
    for (int i = 0; i < 4; ++i) perms[i] = static_cast<unsigned char>(p >> (8 * i));
    std::memset(perms + 4, 0xFF, 4);
    perms[8] = 'T';  // the metadata is encrypted too
    perms[9] = 'a';
    perms[10] = 'd';
    perms[11] = 'b';
    std::memcpy(perms + 12, tail, 4);
    s->perms.resize(16);
    if (!Aes256EncryptBlock(s->file_key, perms, s->perms.data())) return false;

    Aes256Security::Derivation* running = d.get();
    if (!d->thread.Start([running] { running->Run(); })) running->Run();
    s->derivation = std::move(d);
    return true;
}

bool FinishAes256Security(Aes256Security* s) {
    if (s->derivation == nullptr) return s->u.size() == 48;  // finished before, or never started
    Aes256Security::Derivation& d = *s->derivation;
    d.thread.Join();
    const bool ok = d.ok;
    if (ok) {
        s->o = std::move(d.o);
        s->u = std::move(d.u);
        s->oe = std::move(d.oe);
        s->ue = std::move(d.ue);
    }
    s->derivation.reset();
    return ok;
}

bool MakeAes256Security(const char* password, size_t length, Aes256Security* s) {
    return StartAes256Security(password, length, s) && FinishAes256Security(s);
}

bool EncryptAesV3(const Aes256Security& security, const unsigned char* data, size_t length, Bytes* out) {
    // Vector, data and padding in one buffer, encrypted where they lie.
    const size_t pad = 16 - length % 16;
    out->resize(16 + length + pad);
    unsigned char* p = out->data();
    if (!RandomBytes(p, 16)) return false;
    if (length > 0) std::memcpy(p + 16, data, length);
    std::memset(p + 16 + length, static_cast<int>(pad), pad);
    return Aes256CbcEncryptInPlace(security.file_key, p, p + 16, length + pad);
}

bool EncryptAesV3InPlace(const Aes256Security& security, Bytes* data, const unsigned char* vector) {
    const size_t length = data->size();
    const size_t pad = 16 - length % 16;
    // Room for the vector in front and the padding behind, in the buffer's
    // own spare room when it has enough (image buffers do, mostly): no
    // second buffer, no fresh memory.
    data->insert(data->begin(), 16, 0);
    data->insert(data->end(), pad, static_cast<unsigned char>(pad));
    unsigned char* p = data->data();
    if (vector != nullptr) std::memcpy(p, vector, 16);
    else if (!RandomBytes(p, 16)) return false;
    return Aes256CbcEncryptInPlace(security.file_key, p, p + 16, length + pad);
}

bool EncryptAesV3Behind(const Aes256Security& security, Bytes* data) {
    return data->size() >= 16 && EncryptAesV3Begin(data->data()) && EncryptAesV3Finish(security, data, 0);
}

bool EncryptAesV3Begin(unsigned char* data) { return RandomBytes(data, 16); }

bool EncryptAesV3Part(const Aes256Security& security, unsigned char* data, size_t from, size_t to) {
    if (from % 16 != 0 || to % 16 != 0 || to < from) return false;
    if (to == from) return true;
    // CBC's chaining value for a range is the ciphertext block before it,
    // which the stored form keeps right there (the vector, for the first).
    unsigned char* p = data + 16 + from;
    return Aes256CbcEncryptInPlace(security.file_key, p - 16, p, to - from);
}

bool EncryptAesV3Finish(const Aes256Security& security, Bytes* data, size_t done) {
    if (data->size() < 16 || done % 16 != 0 || done > data->size() - 16) return false;
    const size_t length = data->size() - 16;
    const size_t pad = 16 - length % 16;
    data->insert(data->end(), pad, static_cast<unsigned char>(pad));
    return EncryptAesV3Part(security, data->data(), done, length + pad);
}

}  // namespace vornex
