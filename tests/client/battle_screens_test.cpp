// The battle states' sections of the scene frame, through the draw-call recorder:
// which layers a state draws and in what order (overlay, versus splash, radio menu,
// replay question, pause layer, pointer). The match world is filled by hand with
// two machines and no map; nobody is watched, so the match view adds no HUD and the
// records are the sections' own.
#include "client/battle/battle_panels.h"
#include "client/battle/battle_update.h"
#include "client/battle/match_view.h"
#include "client/scene/scene_draw.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_radio.h"
#include "game/player/player_update.h"
#include "tests/client/battle_draw_util.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a recorded frame showed, as named layers in call order.
enum class Layer { overlay, splash, radio, pause_dim, quit_banner, question, pointer };

class Battle_screens_test : public ::testing::Test {
protected:
    void SetUp() override {
        install_battle_screens();   // as the scene's start does
        s_.name_textures();
        _MATCH& m = s_->match;
        add_hand_player(m, 0, 1, "ACE");
        add_hand_player(m, 1, 2, "RIVAL");
        m.team_members = {1, 1};
        m.battle_ready = true;
        m.watched_player = -1;
        m.local_player = 0;
        m.game_type = 0;   // a team game
        s_.savelog = 0;
        s_->frame_applied = 1;
    }

    void frame(int32_t state) {
        s_->latched_state = state;
        recorder_.clear();
        Scoped_draw_recording on(recorder_);
        draw_scene_frame(*s_);
    }

    // The calls of one frame as layers, each counted once where it first appears.
    std::vector<Layer> layers() const {
        std::vector<Layer> out;
        const auto add = [&](Layer l) {
            if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
        };
        for (const Draw_record& r : recorder_.records) {
            if (r.kind == Draw_kind::sprite && r.texture == "tag3.png") add(Layer::overlay);
            if (r.kind == Draw_kind::sprite && r.texture == "tag7.png") add(Layer::splash);
            if (r.kind == Draw_kind::text && r.text == radio_phrase(0)) add(Layer::radio);
            if (r.kind == Draw_kind::rect && r.colour == 0x80000000u && r.corners[2] == 810.0f) add(Layer::pause_dim);
            if (r.kind == Draw_kind::sprite && (r.texture == "system03.png" || r.texture == "system09.png"))
                add(Layer::quit_banner);
            if (r.kind == Draw_kind::sprite && r.texture == "system04.png") add(Layer::question);
            if (r.kind == Draw_kind::sprite && r.texture == "system02.png") add(Layer::pointer);
        }
        return out;
    }
    bool shows(Layer l) const {
        const std::vector<Layer> all = layers();
        return std::find(all.begin(), all.end(), l) != all.end();
    }
    const Draw_record* banner_of(const std::string& sheet) const {
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::sprite && r.texture == sheet) return &r;
        return nullptr;
    }
    _MATCH& match() { return s_->match; }
    void open_radio() { match().player(0)->voice.chat_state = CHAT_WINDOW_OPEN; }

    Ui_scene s_;
    Draw_recorder recorder_;
};

TEST_F(Battle_screens_test, TheOverlayComesBeforeTheRadioMenuAndThePauseLayerWithItsBanner) {
    // Round start, frame 40: the "ready" banner is on screen.
    match().phase = 1;
    match().frame_counter = 40;
    open_radio();
    dialog_kind = DIALOG_KIND_QUIT;
    struct Case {
        int32_t state;
        const char* sheet;
        float v_top;   // the banner row's top: row / 8
    };
    const Case cases[] = {
        {SCENE_SOLO_BATTLE, "system03.png", 0.75f},    // sheet B row 6
        {SCENE_FREE_BATTLE, "system09.png", 0.5f},     // sheet A row 4
        {SCENE_NET_BATTLE, "system03.png", 0.875f},    // sheet B row 7
    };
    for (const Case& c : cases) {
        frame(c.state);
        EXPECT_EQ(layers(), (std::vector<Layer>{Layer::overlay, Layer::radio, Layer::pause_dim, Layer::quit_banner,
                                                Layer::question, Layer::pointer}))
            << c.state;
        const Draw_record* banner = banner_of(c.sheet);
        ASSERT_TRUE(banner) << c.state;
        EXPECT_FLOAT_EQ(banner->uv[1], c.v_top) << c.state;
        EXPECT_EQ(banner->x, 144.0f);
        EXPECT_EQ(banner->y, 172.0f);
        EXPECT_EQ(banner->flags, 0x100u);
    }
    // The pause menu (kind 1) dims and opens its page, with no quit banner of the state.
    dialog_kind = DIALOG_KIND_PAUSE;
    frame(SCENE_FREE_BATTLE);
    EXPECT_FALSE(banner_of("system09.png"));
    // No dialog: the radio menu brings the pointer itself, and nothing dims.
    dialog_kind = 0;
    frame(SCENE_SOLO_BATTLE);
    EXPECT_EQ(layers(), (std::vector<Layer>{Layer::overlay, Layer::radio, Layer::pointer}));
}

TEST_F(Battle_screens_test, AWatchingClientNeverShowsTheRadioMenu) {
    match().phase = 2;
    open_radio();
    frame(SCENE_NET_BATTLE);
    EXPECT_EQ(layers(), (std::vector<Layer>{Layer::radio, Layer::pointer}));
    match().local_player = -1;
    frame(SCENE_NET_BATTLE);
    EXPECT_TRUE(layers().empty());
}

TEST_F(Battle_screens_test, TheNetworkBattleDrawsOnlyTheTailUntilItsFirstFrameIsApplied) {
    s_->latched_state = 0;
    recorder_.clear();
    {
        Scoped_draw_recording on(recorder_);
        draw_scene_frame(*s_);
    }
    const std::vector<Draw_record> tail_only = recorder_.records;

    match().phase = 1;
    match().frame_counter = 40;
    open_radio();
    dialog_kind = DIALOG_KIND_QUIT;
    s_->frame_applied = 0;
    frame(SCENE_NET_BATTLE);
    EXPECT_EQ(recorder_.records, tail_only);
    s_->frame_applied = 1;
    frame(SCENE_NET_BATTLE);
    EXPECT_NE(recorder_.records, tail_only);
}

// The radio menu's phrase for the local machine: decide on the first entry sends 1,
// cancel withdraws (16), a phrase key sends its phrase (the window's own decide
// wins over it), nothing pressed sends nothing; a machine out of action (a
// wreck, removed, out of play) is radio-blocked and withdraws whatever was pressed.
TEST_F(Battle_screens_test, ARadioBlockedMachineCanOnlyWithdrawItsPhrase) {
    // A phrase key (1 to 0) as the input poll gives it, with or without decide.
    const auto phrase_key = [](uint8_t phrase, bool with_decide = false) {
        _INPUTDATA in = with_decide ? decide() : no_input();
        in.radio_phrase = phrase;
        return in;
    };
    struct Case {
        const char* what;
        uint8_t life_state;
        int32_t motion;
        _INPUTDATA in;
        uint8_t phrase;
    };
    const Case cases[] = {
        {"in play, decide", 0, 0, decide(), 1},
        {"in play, cancel", 0, 0, cancel(), RADIO_PHRASE_WITHDRAW},
        {"in play, nothing", 0, 0, no_input(), 0},
        {"in play, phrase key 3", 0, 0, phrase_key(3), 3},
        {"in play, phrase key 10 and decide on the first entry", 0, 0, phrase_key(10, true), 1},
        {"a wreck, phrase key 3", 1, 0, phrase_key(3), RADIO_PHRASE_WITHDRAW},
        {"a wreck, decide", 1, 0, decide(), RADIO_PHRASE_WITHDRAW},
        {"removed, nothing", 2, 0, no_input(), RADIO_PHRASE_WITHDRAW},
        {"out of play, decide", 0, MOTION_OUT_OF_PLAY, decide(), RADIO_PHRASE_WITHDRAW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _PLAYERDATA& p = *match().player(0);
        p.match.life_state = c.life_state;
        p.match.motion = c.motion;
        open_radio();
        EXPECT_EQ(p.radio_blocked(), c.life_state != 0 || c.motion >= MOTION_OUT_OF_PLAY);
        _INPUTDATA local = decide();
        local.direction = 3;
        battle_radio_chat(*s_, c.in, local);
        EXPECT_EQ(local.radio_phrase, c.phrase);
        EXPECT_EQ(local.direction, 0) << "the machine's own input is cleared";
    }
}

TEST_F(Battle_screens_test, TheVersusSplashOpensOnlyATeamMatch) {
    match().phase = 0;
    for (int32_t state : {SCENE_SOLO_BATTLE, SCENE_FREE_BATTLE, SCENE_NET_BATTLE, SCENE_REPLAY_PLAY, SCENE_DEMO_PLAY}) {
        match().game_type = 0;
        frame(state);
        EXPECT_TRUE(shows(Layer::splash)) << state;
        match().game_type = 1;   // free-for-all
        frame(state);
        EXPECT_FALSE(shows(Layer::splash)) << state;
    }
    // Past the opening there is no splash in a team match either.
    match().game_type = 0;
    match().phase = 2;
    frame(SCENE_FREE_BATTLE);
    EXPECT_FALSE(shows(Layer::splash));
}

TEST_F(Battle_screens_test, TheRetryPromptAndTheNetworkEndDrawNoOverlay) {
    match().phase = 1;
    match().frame_counter = 40;
    frame(SCENE_RETRY_PROMPT);
    EXPECT_EQ(layers(), (std::vector<Layer>{Layer::pause_dim, Layer::quit_banner, Layer::question, Layer::pointer}));
    const Draw_record* banner = banner_of("system09.png");
    ASSERT_TRUE(banner);
    EXPECT_FLOAT_EQ(banner->uv[1], 0.375f);   // sheet A row 3
    frame(SCENE_NET_BATTLE_END);
    EXPECT_EQ(layers(), std::vector<Layer>{Layer::pointer});
}

TEST_F(Battle_screens_test, AnOpenReplayQuestionEndsTheFrameBeforeThePauseLayer) {
    match().phase = 4;
    match().frame_counter = 100;
    dialog_kind = DIALOG_KIND_QUIT;
    s_.savelog = 1;
    s_->replay = std::make_unique<_REPLAY>();   // a battle being recorded
    s_->replay_save_state = 1;
    for (int32_t state : {SCENE_FREE_BATTLE, SCENE_SOLO_BATTLE}) {
        frame(state);
        EXPECT_FALSE(shows(Layer::pause_dim)) << state;
        EXPECT_FALSE(shows(Layer::quit_banner)) << state;
        EXPECT_TRUE(shows(Layer::question)) << state;   // the question's own buttons
    }
    // A story stage (stage number 256 and above) asks nothing, so its pause layer shows.
    s_->stage_number = 0x101;
    frame(SCENE_SOLO_BATTLE);
    EXPECT_TRUE(shows(Layer::pause_dim));
    EXPECT_TRUE(shows(Layer::quit_banner));
}

TEST_F(Battle_screens_test, PlaybacksShowTheirOwnBanners) {
    match().phase = 2;
    frame(SCENE_DEMO_PLAY);
    const Draw_record* demo = banner_of("system09.png");
    ASSERT_TRUE(demo);
    EXPECT_FLOAT_EQ(demo->uv[1], 0.625f);   // sheet A row 5
    EXPECT_EQ(demo->x, 144.0f);
    EXPECT_EQ(demo->y, 520.0f);               // H - 80
    EXPECT_EQ(demo->flags, 0u);

    frame(SCENE_REPLAY_PLAY);
    EXPECT_TRUE(layers().empty());
    dialog_kind = DIALOG_KIND_QUESTION;
    frame(SCENE_REPLAY_PLAY);
    EXPECT_EQ(layers(), (std::vector<Layer>{Layer::pause_dim, Layer::quit_banner, Layer::question, Layer::pointer}));
    EXPECT_FLOAT_EQ(banner_of("system09.png")->uv[1], 0.75f);   // sheet A row 6
}

TEST_F(Battle_screens_test, TheMissionPanelSlicesItsTextAndSkipsAnOpponentTheMatchLacks) {
    match().phase = 12;
    match().mode = 0x101;
    const std::string text = "DESTROY THE GUARD UNIT BEFORE THE TIME RUNS OUT";   // 47 bytes: two slices
    std::snprintf(match().resources.game_flow_text, sizeof match().resources.game_flow_text, "%s", text.c_str());
    match().resources.game_flow_player = 0;   // the opponent is machine 1
    frame(SCENE_SOLO_BATTLE);
    std::vector<const Draw_record*> lines;
    for (const Draw_record& r : recorder_.records)
        if (r.kind == Draw_kind::text && r.x == 288.0f) lines.push_back(&r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->text, text.substr(0, 28));
    EXPECT_EQ(lines[0]->y, 396.0f);   // cy + 96
    EXPECT_EQ(lines[1]->text, text.substr(28));
    EXPECT_EQ(lines[1]->y, 412.0f);
    EXPECT_EQ(recorder_.of_kind(Draw_kind::textured_quad).size(), 1u);   // the opponent's picture

    // A stage record naming a machine past the match's players: no picture, no crash.
    match().resources.game_flow_player = 7;
    frame(SCENE_SOLO_BATTLE);
    EXPECT_TRUE(recorder_.of_kind(Draw_kind::textured_quad).empty());
}

TEST_F(Battle_screens_test, TheStoryEndingFadesInACycleThenRunsOnWithoutTheFadeOut) {
    match().phase = 25;
    struct Case {
        uint32_t frame;
        std::vector<uint32_t> blacks;   // the alpha of each full-screen black fill
    };
    const Case cases[] = {
        {0, {255}},          // s = 0: fully black, fading in
        {30, {128}},         // 255 - 30 * 255 / 60 = 128
        {200, {}},           // shown
        {330, {127}},        // fading out: 30 * 255 / 60
        {380, {255}},        // black between two showings
        {420, {128}},        // the next cycle: s = 30
        {1590, {128}},       // after 1560 s counts on from 0: fading in once more
        {1950, {255}},       // s = 390: still black before frame 2000
        {2000, {}},          // s = 440: no fade-out from 2000 on
    };
    for (const Case& c : cases) {
        match().frame_counter = c.frame;
        frame(SCENE_SOLO_BATTLE);
        std::vector<uint32_t> blacks;
        for (const Draw_record& r : recorder_.of_kind(Draw_kind::rect))
            if ((r.colour & 0x00FFFFFFu) == 0 && r.corners == std::array<float, 4>{-10.0f, -10.0f, 810.0f, 610.0f})
                blacks.push_back(r.colour >> 24);
        EXPECT_EQ(blacks, c.blacks) << "frame " << c.frame;
    }
}

} // namespace

namespace {

// The versus splash alone, centred on x = 400 with its top at y = 300.
class Versus_splash_test : public Battle_screens_test {
protected:
    void draw_splash() {
        recorder_.clear();
        Scoped_draw_recording on(recorder_);
        draw_versus_splash(*s_, 400.0f, 300.0f);
    }
    void name_portraits() {
        for (int i = 0; i < 9; ++i) s_->player_icons[static_cast<size_t>(i)].name = "portrait" + std::to_string(i);
    }
    std::vector<Draw_record> portraits() const {
        std::vector<Draw_record> out;
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::sprite && r.texture.rfind("portrait", 0) == 0) out.push_back(r);
        return out;
    }
    std::vector<std::array<float, 2>> plates() const {
        std::vector<std::array<float, 2>> out;
        for (const Draw_record& r : sprites_of(recorder_, "system08.png")) out.push_back({r.x, r.y});
        return out;
    }
};

TEST_F(Versus_splash_test, OneMachinePerSideFacesEachOtherAcrossTheCentre) {
    name_portraits();
    add_hand_player(match(), 1, 13, "BOSS");   // no portrait: not in the splash
    draw_splash();
    const std::vector<Draw_record> p = portraits();
    ASSERT_EQ(p.size(), 2u);
    // Last player first: the upper row (team 1) at x - 112, mirrored, bottom edge on y.
    EXPECT_EQ(p[0].texture, "portrait2");
    EXPECT_EQ(p[0].x, 288.0f);
    EXPECT_EQ(p[0].y, 300.0f);
    EXPECT_EQ(p[0].corners, (std::array<float, 4>{-256.0f, -256.0f, 256.0f, 0.0f}));
    EXPECT_EQ(p[0].uv, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
    // Team 0 in the lower row at x + 112, y + 268.
    EXPECT_EQ(p[1].texture, "portrait1");
    EXPECT_EQ(p[1].x, 512.0f);
    EXPECT_EQ(p[1].y, 568.0f);
    EXPECT_EQ(p[1].uv, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.5f}));
    EXPECT_EQ(sprites_of(recorder_, "tag7.png").size(), 6u);   // two strips of two halves, two captions
    // Plates 64 above the top and 204 below it; names 4 pixels a byte left of the centre.
    EXPECT_EQ(plates(), (std::vector<std::array<float, 2>>{{288.0f, 236.0f}, {512.0f, 504.0f}}));
    std::vector<std::array<float, 2>> names;
    for (const Draw_record& r : recorder_.of_kind(Draw_kind::text)) names.push_back({r.x, r.y});
    EXPECT_EQ(names, (std::vector<std::array<float, 2>>{{268.0f, 228.0f}, {500.0f, 496.0f}}));
}

TEST_F(Versus_splash_test, ThreeOnATeamStaggerEverySecondPlateAndSixHideThem) {
    add_hand_player(match(), 0, 3, "B");
    add_hand_player(match(), 0, 4, "C");
    match().team_members = {3, 1};
    draw_splash();
    // Lower spacing 512 / 4 = 128 from x - 144 + 128; drawn C, B, then ACE; B is the
    // second plate of its row and stands 32 higher.
    EXPECT_EQ(plates(), (std::vector<std::array<float, 2>>{
                            {384.0f, 504.0f}, {512.0f, 472.0f}, {288.0f, 236.0f}, {640.0f, 504.0f}}));
    match().team_members = {6, 1};
    draw_splash();
    EXPECT_TRUE(plates().empty());
    EXPECT_TRUE(recorder_.of_kind(Draw_kind::text).empty());
}

} // namespace
