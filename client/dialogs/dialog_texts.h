/*
 * Holds the fixed wording of the settings dialogs as constants shared by every source file that
 * includes it. The strings are UTF-8 literals with static lifetime, so pointers to them may be
 * kept and are never freed. Edit_text::set expects CP932, so a non-ASCII text from here must not
 * be passed to it unconverted. Where a text states a range, a number or an order, the dialog code
 * relies on the same one, and both have to change together.
 */
#pragma once
// The texts of the settings dialogs (UTF-8): titles, labels, buttons and messages.

// Titles.
inline constexpr const char* STARTUP_TITLE = "QUORVANE 動作設定";
// Key_config_dialog::title picks one of these three by the dialog's kind.
inline constexpr const char* PAD_KEYS_TITLE = "ゲームパッドキーコンフィグ";
inline constexpr const char* KEYBOARD_KEYS_TITLE = "キーボードキーコンフィグ";
inline constexpr const char* PAD_MOUSE_KEYS_TITLE = "ゲームパッド＋マウスキーコンフィグ";
inline constexpr const char* RADIO_CHAT_TITLE = "ラジオチャット設定";
inline constexpr const char* CAPTURE_TITLE = "キーコンフィグ";
inline constexpr const char* BATTLE_RECORD_TITLE = "Quorvane ネットワーク対戦 戦歴";

// The start-up dialog.
inline constexpr const char* START_BUTTON = "スタート";
inline constexpr const char* QUIT_BUTTON = "終了";
inline constexpr const char* RELEASE_DATE = "2011/08/03";
inline constexpr const char* MAKER_ADDRESS = "http://www.quorvane.example/";
// Same count as the rectangles in layout::TABS, which differ in width: the fourth is 78 units wide
// and the first 44, so a longer label may need a wider tab.
inline constexpr const char* TAB_LABELS[4] = {"描画設定", "サウンド設定", "入力設定", "ネットワーク設定"};

// Display page.
inline constexpr const char* DISPLAY_MODE_LABEL = "表示モード";
inline constexpr const char* FULL_SCREEN_RADIO = "全画面";
inline constexpr const char* WINDOW_RADIO = "Window";
inline constexpr const char* FRAME_RATE_LABEL = "フレームレート";
// Three choices, matching the three rectangles of layout::FPS.
inline constexpr const char* FRAME_RATE_RADIOS[3] = {"60", "30", "20"};
inline constexpr const char* FRAME_RATE_NOTE = "ゲーム中に“F2”でも変更可能です";
inline constexpr const char* TEXTURE_LABEL = "キャラクターテクスチャー";
inline constexpr const char* TEXTURE_FINE_RADIO = "綺麗";
inline constexpr const char* TEXTURE_COARSE_RADIO = "粗い";
inline constexpr const char* RESOLUTION_LABEL = "表示解像度";
inline constexpr const char* BACKSTOP_CHECK = "ロード画面の静止";
inline constexpr const char* SAVELOG_CHECK = "リプレイファイルを保存する";

// Sound page.
inline constexpr const char* BGM_GROUP = "BGM";
inline constexpr const char* BGM_VOLUME_LABEL = "BGM音量";
inline constexpr const char* BGM_CHECK = "BGM再生";
inline constexpr const char* SE_CV_GROUP = "SE，CV";
inline constexpr const char* SE_VOLUME_LABEL = "SE音量";
inline constexpr const char* SE_CHECK = "SE再生";
inline constexpr const char* CV_VOLUME_LABEL = "CV音量";
inline constexpr const char* CV_CHECK = "CV再生";

// Input page.
inline constexpr const char* MOUSE_GROUP = "マウス設定";
inline constexpr const char* SENSITIVITY_LABEL = "マウス感度";
inline constexpr const char* INVERT_Y_CHECK = "Y軸反転する";
inline constexpr const char* KEYBOARD_GROUP = "キーボード設定";
inline constexpr const char* RADIO_GROUP = "ラジオチャット設定";
inline constexpr const char* PAD_GROUP = "ゲームパッド設定";
inline constexpr const char* KEY_CONFIG_BUTTON = "キーコンフィグ";
inline constexpr const char* USE_PAD_CHECK = "ゲームパッドを使用する";
inline constexpr const char* MOUSE_LOOK_CHECK = "視点移動にマウスを使用する";
inline constexpr const char* PAD_NOTE = "注：アナログ2軸のゲームパッドのみ対応しています";

// Network page.
inline constexpr const char* NETWORK_LABEL = "ネットワーク設定";
inline constexpr const char* ADDRESS_LABEL = "IP";
inline constexpr const char* PORT_LABEL = "ポート";
inline constexpr const char* PASSWORD_LABEL = "ServerPassword";
inline constexpr const char* NAME_LABEL = "NAME";
inline constexpr const char* DELAY_LABEL = "ディレイ";
inline constexpr const char* LOAD_PRESET_BUTTON = "設定読込み";
inline constexpr const char* SAVE_PRESET_BUTTON = "設定保存";
inline constexpr const char* RECORD_GROUP = "ネットワーク対戦の戦歴";
inline constexpr const char* RECORD_DETAIL_BUTTON = "詳細";

// Key configuration.
inline constexpr const char* CAPTURE_BUTTON = "設定";
// Defaults change only a dialog's working copy; the settings take them over when OK is chosen.
inline constexpr const char* DEFAULT_BUTTON = "デフォルト";
inline constexpr const char* OK_BUTTON = "OK";
inline constexpr const char* CANCEL_BUTTON = "キャンセル";
inline constexpr const char* SUB_WEAPON_NOTE = "メインショット+近距離攻撃の同時押しでも，サブウェポンを使用できます";
// The range shown here is the one Key_config_dialog::ok clamps to, through THRESHOLD_MAX; entering
// 200 stores 128.
inline constexpr const char* THRESHOLD_LABEL = "アナログスティックの入力閾値(0~128)";
inline constexpr const char* RADIO_CHAT_NOTE = "キーボードの数字キーにラジオチャットのショートカットを設定できます";
// The position is the message number minus one, and the number is also part of the text. Item 3,
// "4.いいえ", is stored as 4. Inserting or reordering entries would change what saved shortcuts mean;
// the default shortcuts use the first ten.
inline constexpr const char* RADIO_MESSAGES[13] = {
    "1.こんにちは", "2.さようなら", "3.はい",       "4.いいえ",     "5.受諾",       "6.拒絶",      "7.はぐらかす",
    "8.くだらない", "9.笑い（白）", "10.笑い（黒）", "11.特殊１", "12.特殊２", "13.特殊３",
};
// The line feed splits the prompt in two. Its second half promises that Esc leaves without a
// change, which holds because Capture_dialog cancels on KEY_ESCAPE before taking any key as a
// code.
inline constexpr const char* CAPTURE_PROMPT = "設定したい軸入力か，ボタンを押してください\n設定しない場合はＥＳＣを押してください";

// Battle record.
inline constexpr const char* RESET_BUTTON = "リセット";
inline constexpr const char* RESET_CAPTION = "戦歴リセット";
// Asked before the reset because zeroing the record leaves no copy to return to.
inline constexpr const char* RESET_QUESTION = "ネットワーク対戦の戦歴をリセットしますか？";

// Under an edit field that refused a typed letter.
inline constexpr const char* CP932_REFUSAL = "CP932にない文字は入力できません";

// Message boxes.
inline constexpr const char* ERROR_CAPTION = "エラー";
// Shown under ERROR_CAPTION when the input system cannot start. A capture that needs a gamepad
// then adds the box with NO_PAD_TEXT after it.
inline constexpr const char* INPUT_FAILED_TEXT = "DirectInputの初期化に失敗しました";
inline constexpr const char* NO_PAD_CAPTION = "Error";
inline constexpr const char* NO_PAD_TEXT = "ゲームパッドが接続されていません";
