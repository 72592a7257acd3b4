/*
 * Checks how lobby_store_settings copies a _NETCONFIG and a key into a _NETIDENTITY, with the cuts
 * made where a value is wider than its destination, and what set_defaults leaves in a _NETCONFIG.
 */
#include "net/lobby_identity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LobbyStoreSettings, CopiesTheEntryWithItsCuts) {
    _NETCONFIG e;
    e.set_defaults();
    std::strcpy(e.ip_addr, "192.168.10.20");
    std::memset(e.password, 'p', 31);
    e.password[31] = 0;
    // 15 single bytes then a double-byte character: 17 bytes, the character does not fit.
    std::strcpy(e.name, "abcdefghijklmno\x82\xa0");
    // 70000 does not fit in 16 bits, so the stored port is 4464; 0x1234 likewise keeps only its
    // low byte, 0x34.
    e.port = 70000;
    e.delay = 5;
    e.keyrate = 0x1234;
    qv::Guid key;
    for (int i = 0; i < 16; ++i) key.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3);

    _NETIDENTITY id;
    // With every byte preset to 0x5A, a terminator found later must have been written by the copy,
    // not left over from a zeroed object.
    std::memset(static_cast<void*>(&id), 0x5A, sizeof id);
    lobby_store_settings(id, key, e);
    EXPECT_STREQ(id.server_address, "192.168.10.20");
    EXPECT_EQ(std::strlen(id.password), 16u);
    EXPECT_EQ(id.password[16], 0);
    EXPECT_STREQ(id.player_name, "abcdefghijklmno");
    EXPECT_EQ(id.port, 70000 & 0xFFFF);
    EXPECT_EQ(id.delay, 5);
    EXPECT_EQ(id.key_rate, 0x34);
    EXPECT_EQ(id.client_key.bytes, key.bytes);
    EXPECT_EQ(id.set, 1);
}

TEST(LobbyStoreSettings, UnterminatedFieldsStayBounded) {
    _NETCONFIG e;
    std::memset(&e, 'x', sizeof e);  // no terminator anywhere
    _NETIDENTITY id{};
    lobby_store_settings(id, qv::Guid{}, e);
    EXPECT_EQ(std::strlen(id.server_address), 31u);
    EXPECT_EQ(std::strlen(id.player_name), 16u);
}

TEST(NetConfig, DefaultsAndLayout) {
    _NETCONFIG e;
    std::memset(&e, 0xFF, sizeof e);
    e.set_defaults();
    EXPECT_EQ(e.used, 0);
    EXPECT_STREQ(e.ip_addr, "127.0.0.1");
    EXPECT_EQ(e.password[0], 0);
    EXPECT_EQ(+e.port, 15000);
    EXPECT_EQ(+e.delay, 3);
    EXPECT_EQ(+e.keyrate, 0);
}

} // namespace
