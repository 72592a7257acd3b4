/*
 * Carries the start-up dialog's state from one user action to the next. Filling a page and
 * committing it both go by the current tab, so a change of tab has to commit before the index
 * moves and fill after it. Messages raised on the way gather in one queue and are answered from
 * its front. The key, radio-chat, capture and battle-record dialogs exist only while they are
 * open, and Esc and Enter find their target by which of them exist. Once the result has left OPEN,
 * choosing a tab or starting does nothing.
 */
#include "client/dialogs/startup_dialog.h"

#include "client/dialogs/dialog_texts.h"

#include <utility>

// The targets refer to records held elsewhere and the capture input is kept by reference, so both
// must outlive the dialog.
Startup_dialog::Startup_dialog(Settings_targets t, Capture_input& input) : targets(t), capture_input_(input) {}

void Startup_dialog::open() {
    version_label = startup_version_label();
    result_ = OPEN;
    open_page();
}

void Startup_dialog::open_page() {
    switch (tab_) {
    case TAB_DISPLAY: display.open(targets.settings, targets.display_modes); break;
    case TAB_SOUND: sound.open(targets.settings); break;
    case TAB_INPUT: input.open(targets.settings); break;
    case TAB_NETWORK: network.open(targets); break;
    default: break;
    }
}

bool Startup_dialog::commit_page() {
    std::vector<Message_box> raised;
    switch (tab_) {
    case TAB_DISPLAY: display.commit(targets.settings, raised); break;
    case TAB_SOUND: sound.commit(targets.settings); break;
    case TAB_INPUT: input.commit(targets.settings); break;
    case TAB_NETWORK: network.commit(targets.connection, raised); break;
    default: break;
    }
    // Read before raise(), which empties the list: afterwards a refused value would pass for a
    // clean commit.
    const bool clean = raised.empty();
    raise(raised);
    return clean;
}

void Startup_dialog::raise(std::vector<Message_box>& raised) {
    for (Message_box& m : raised) messages_.push_back(std::move(m));
    raised.clear();
}

void Startup_dialog::select_tab(int index) {
    if (result_ != OPEN || index < 0 || index >= TAB_COUNT || index == tab_) return;
    // A refused value does not hold the tab: its message is queued, the record keeps the old
    // number, and the next fill of the page shows that number.
    commit_page();
    tab_ = index;
    open_page();
}

void Startup_dialog::start() {
    if (result_ != OPEN) return;
    if (commit_page()) result_ = START;
}

void Startup_dialog::quit() {
    if (result_ == OPEN) result_ = QUIT;
}

void Startup_dialog::open_pad_keys() {
    keys.emplace(input.mouse_look ? Key_dialog_kind::pad_mouse : Key_dialog_kind::pad);
    keys->open(targets.settings.keyconfig);
}

void Startup_dialog::open_keyboard_keys() {
    keys.emplace(Key_dialog_kind::keyboard);
    keys->open(targets.settings.keyconfig);
}

void Startup_dialog::open_radio_chat() {
    radio.emplace();
    radio->open(targets.settings.keyconfig);
}

void Startup_dialog::close_key_dialog(bool ok) {
    if (!keys) return;
    if (ok) keys->ok(targets.settings.keyconfig);
    keys.reset();
}

void Startup_dialog::close_radio_chat(bool ok) {
    if (!radio) return;
    if (ok) radio->ok(targets.settings.keyconfig);
    radio.reset();
}

void Startup_dialog::begin_capture(size_t row) {
    if (!keys || capture || row >= keys->rows.size()) return;
    capture_row = row;
    capture = std::make_unique<Capture_dialog>(keys->capture_kind(), capture_input_);
    std::vector<Message_box> raised;
    capture->open(now_ms_, raised);
    raise(raised);
    // A capture that could not start ends at once; the row keeps its code.
    if (capture->result() != Capture_dialog::WAITING) capture.reset();
}

void Startup_dialog::load_preset() { network.load_preset(targets.settings); }

void Startup_dialog::save_preset() {
    std::vector<Message_box> raised;
    network.save_preset(targets.settings, raised);
    raise(raised);
}

void Startup_dialog::show_battle_record() {
    // Commit first: closing the battle record fills this page again from the connection entry, and
    // edits not yet written there would be lost.
    if (tab_ == TAB_NETWORK) commit_page();
    record.emplace();
    record->open(targets.battle_record);
}

void Startup_dialog::ask_battle_record_reset() {
    if (record) messages_.push_back({RESET_CAPTION, RESET_QUESTION, true});
}

void Startup_dialog::close_battle_record() {
    if (!record) return;
    record.reset();
    // The page is built again: a new list of presets, the connection entry, the totals.
    if (tab_ == TAB_NETWORK) open_page();
}

void Startup_dialog::answer_message(bool ok) {
    if (messages_.empty()) return;
    // Copied before the pop destroys the box. A box does not say which question it asked, so OK on
    // a question means the reset as long as the battle record is open.
    const bool question = messages_.front().question;
    messages_.pop_front();
    if (question && ok && record) record->reset(targets.battle_record);
}

void Startup_dialog::escape() {
    // Front to back: a capture lies over the key dialog that began it, so it is tested before
    // keys. Tested after, Esc would close the key dialog under a running capture.
    if (!messages_.empty()) {
        answer_message(false);
    } else if (capture) {
        capture->cancel();
        capture.reset();
    } else if (radio) {
        close_radio_chat(false);
    } else if (keys) {
        close_key_dialog(false);
    } else if (!record) {
        // The battle record has no cancel: only its OK closes it.
        quit();
    }
}

void Startup_dialog::enter(bool typing) {
    if (!messages_.empty()) {
        answer_message(true);
    } else if (!capture && !radio && !keys && !record && !typing) {
        start();
    }
}

void Startup_dialog::close() {
    messages_.clear();
    if (capture) capture->cancel();
    capture.reset();
    radio.reset();
    keys.reset();
    record.reset();
    quit();
}

void Startup_dialog::tick(uint64_t now_ms) {
    // Stored even with no capture running, because begin_capture() starts the next one from this
    // time.
    now_ms_ = now_ms;
    if (!capture) return;
    capture->tick(now_ms);
    if (capture->result() == Capture_dialog::WAITING) return;
    if (capture->result() == Capture_dialog::CAPTURED && keys) keys->store_captured(capture_row, capture->captured_code());
    capture.reset();
}

void Startup_dialog::activate(bool active) {
    if (capture) capture->activate(active);
}
