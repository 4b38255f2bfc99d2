// Key files and the signing and checking of pack files, for the vendor's
// tools. A key file holds one key in hexadecimal on one line: the 32-byte
// seed of a private key, or a 32-byte public key (the form the build's list
// of trusted keys takes). Lines starting with "#" are comments; a private key
// file starts with one that marks it PRIVATE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PackSignature.h"

class TMemoryStream;

// Paths are UTF-16; keys are raw bytes and the reasons in `error` are 8-bit
// texts (code page 1250).

// Makes a key pair and writes both files; an existing private key file is
// never overwritten. False with the reason in `error`.
bool WritePackKeyFiles(const std::u16string& privatePath, const std::u16string& publicPath, std::string& error);
// Reads a key file: its key, or none with the reason when it holds no
// 32-byte key.
std::optional<std::string> ReadPackKeyFile(const std::u16string& path, std::string& error);

// Where the pack's last entry ends: the entries' names, times and block sizes
// read and checked by the pack reader, the compressed bytes passed, not
// inflated. None when the data does not hold the layout of a whole setup
// pack.
std::optional<int64_t> FindPackContentEnd(TMemoryStream& pack);
// Checks a pack held in memory: a whole setup pack, then directly after its
// last entry a trailer by one of the trusted keys, and nothing else. A pack
// whose blocks do not inflate is NotAPack; the blocks are inflated for that
// only when the signature is not valid (packs are signed only when whole).
TPackSignatureCheck CheckPackInMemory(TMemoryStream& pack, const std::vector<std::string>& trustedKeys);

// Signs a pack file in place: the trailer goes right after the pack's last
// entry, replacing whatever followed it (an earlier trailer). A pack whose
// blocks do not all inflate is refused.
bool SignPackFile(const std::u16string& packPath, const std::string& privateKey, std::string& error);
// Checks a pack file's trailer against one public key; none with the reason
// in `error` when the file cannot be read.
std::optional<TPackSignatureCheck> VerifyPackFile(const std::u16string& packPath, const std::string& publicKey,
                                                  std::string& error);

// How a check ended, in words.
std::string PackSignatureCheckText(TPackSignatureCheck check);
