// The status window's text: the server name, a line per player, the bound.
#include "server/status_text.h"

#include "net/player_manager.h"
#include "platform/os/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8(const std::string& cp932) { return qv::cp932_to_utf8(cp932); }

void add_player(Player_Manager& r, uint32_t socket, int32_t id, const char* name, int32_t state, int32_t ping) {
    Player& p = r.add(socket);
    p.entry.init();
    p.entry.slot.set(id, id, name, 0, 0, state, 0, 0, 0, 10);
    p.entry.ping = ping;
    p.set_authority(id, id, state, 0);
}

TEST(StatusText, OneLinePerPlayerByState) {
    Player_Manager r;
    add_player(r, 7, 0, "alpha", CHARASELECT_STATE_PLAYER_SELECTING, 12);
    add_player(r, 9, 1, "beta", CHARASELECT_STATE_PLAYER_SELECTED, 30);
    add_player(r, 11, 2, "gamma", CHARASELECT_STATE_PLAYER_WATCHING, 0);
    add_player(r, 12, 3, "delta", CHARASELECT_STATE_PLAYER_SPECTATING, 5);
    add_player(r, 20, 4, "eps", CHARASELECT_STATE_PLAYER_PLAYING, 99);
    EXPECT_EQ(utf8(build_status_text("Arena", r)),
              "Arena \n"
              "ID 0 名前 alpha\tsock 7\tping 12\tキャラクターセレクト中\n"
              "ID 1 名前 beta\tsock 9\tping 30\tキャラクターセレクト完了\n"
              "ID 2 名前 gamma\tsock 11\tping 0\t観戦\n"
              "ID 3 名前 delta\tsock 12\tping 5\t観戦\n"
              "ID 4 名前 eps\tsock 20\tping 99\t対戦中\n");
}

TEST(StatusText, BoundedAtOneThousandTwentyThreeBytes) {
    Player_Manager r;
    // A name of 1,100 characters fills the text by itself.
    EXPECT_EQ(build_status_text(std::string(1100, 'n'), r), std::string(1023, 'n'));
    // A double-byte name is cut on a character boundary (1,022 bytes of 511 characters).
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += "\x96\xBC";
    EXPECT_EQ(build_status_text(wide, r).size(), 1022u);
    // Many players: lines stop at the bound.
    for (uint32_t s = 0; s < 40; ++s) add_player(r, s, static_cast<int32_t>(s), "player_name_long_enough", 1, 100);
    const std::string text = build_status_text("Arena", r);
    // Cut on a character boundary within the last line: 1,022 or 1,023 bytes.
    EXPECT_GE(text.size(), 1022u);
    EXPECT_LE(text.size(), 1023u);
    EXPECT_EQ(qv::cp932_to_utf8(text).find('?'), std::string::npos);
    EXPECT_EQ(text.rfind("Arena \nID 0 ", 0), 0u);
}

} // namespace
