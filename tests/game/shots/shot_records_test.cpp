// Hit volumes, shot requests, targets and event records: layouts, golden bytes and
// the list operations.
#include "game/hit/hit_volume.h"
#include "game/shots/shot_events.h"
#include "game/shots/shot_request.h"
#include "game/core/target.h"

#include "tests/game/record_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Pins the byte layout of a spawn record: the byte order, the width of each field and its offset.
// The comparison covers all 72 bytes, so added padding or a widened field fails even when the
// values themselves are right.
TEST(Records, ShotSpawnGoldenBytes) {
    _SHOTSPAWN s{};
    // Four different bytes make the order visible: 0x01020304 must come out as 04 03 02 01, low
    // byte first. In the same way team -2 must take two bytes, fe ff.
    s.blow = 0x01020304;
    s.owner_slot = 3;
    s.team = -2;
    s.shot_id = 1000;
    s.kind = 76;
    s.position = {1.0f, -2.0f, 0.5f};
    s.velocity = {0.0f, 0.0f, 10.0f};
    s.pitch = 90.0f;
    s.yaw = -180.0f;
    s.size = 1.0f;
    s.hit_scale = 2.0f;
    s.sound = 7;
    s.target_id = 300;
    s.param1 = -1;
    s.param2 = 0x1234;
    const std::vector<uint8_t> expected = {
        0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0xfe, 0xff, 0xe8, 0x03, 0x00, 0x00, 0x4c, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x3f,  // position
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41,  // velocity
        0x00, 0x00, 0xb4, 0x42, 0x00, 0x00, 0x34, 0xc3, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40,
        0x07, 0x00, 0x2c, 0x01, 0xff, 0xff, 0x34, 0x12,                          // sound .. param2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // link slots
    };
    EXPECT_EQ(bytes_of(s), expected);
}

TEST(Records, ShotEndGoldenBytes) {
    // The braces zero the whole record. The last eight bytes are not assigned below, yet the
    // expected bytes want them to be zero.
    _SHOTEND e{};
    e.marker = 1;
    e.shot_id = 0x0a0b0c0d;
    e.position = {2.0f, 0.0f, -1.0f};
    e.velocity = {0.0f, 1.0f, 0.0f};
    e.pitch = 45.0f;
    e.yaw = 1.5f;
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x00, 0x00, 0x0d, 0x0c, 0x0b, 0x0a, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x34, 0x42, 0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(bytes_of(e), expected);
}

TEST(Records, RequestSetKeepsIdAndMarksLocalSlot) {
    _SHOTREQUEST r;
    // Fills the record with a non-zero pattern first, so a byte that set() forgets to write still
    // reads 0xcc. The id is stored afterwards because set() must leave it alone.
    std::memset(static_cast<void*>(&r), 0xcc, sizeof r);
    r.id = 4242;
    r.set(9, 3, 1, {1, 2, 3}, {0, 0, 5}, 40, 12, -10.0f, 30.0f, 1.5f, 0.5f, 17);
    EXPECT_EQ(r.id, 4242);
    EXPECT_EQ(r.owner_slot, SHOT_SLOT_LOCAL);
    EXPECT_EQ(r.target_id, 0);
    EXPECT_EQ(r.param1, 0);
    EXPECT_EQ(r.next, 0u);
    // Word 4 and word 17 carry only their low byte; the rest of each word is zero.
    const auto b = bytes_of(r);
    // Had set() stored only the one-byte slot, the three bytes after it would still be 0xcc here.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 20), (std::vector<uint8_t>{0xff, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 68, b.begin() + 72), (std::vector<uint8_t>{17, 0, 0, 0}));
    const int32_t params[2] = {5, -6};
    // The two parameters are passed as a pointer to an array of two, and 88 goes to target_id.
    r.set_with_params(70, 3, 1, {}, {}, 1, 2, 0, 0, 1, 1, 0, 88, &params);
    EXPECT_EQ(r.target_id, 88);
    EXPECT_EQ(r.param1, 5);
    EXPECT_EQ(r.param2, -6);
    // The record still holds 5 and -6 from the call before, so a null pointer has to clear both
    // parameters, not skip them.
    r.set_with_params(70, 3, 1, {}, {}, 1, 2, 0, 0, 1, 1, 0, 88, nullptr);
    EXPECT_EQ(r.param1, 0);
    EXPECT_EQ(r.param2, 0);

    Shot_request_queue queue;
    ASSERT_TRUE(shot_request_push(queue, r));
    // The push took a copy: changing r here does not alter the queued entry, which still pops with
    // kind 70.
    r.kind = 1;
    ASSERT_TRUE(shot_request_push(queue, r));
    EXPECT_EQ(queue.count, 2);
    _SHOTREQUEST out{};
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.kind, 70);  // first in, first out
    EXPECT_EQ(out.id, 4242);
    shot_request_clear(queue);
    EXPECT_EQ(queue.count, 0);
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);
}

TEST(Records, RequestOwnerSlotIsChecked) {
    _SHOTREQUEST r{};
    // A slot is valid only below the player count. With 8 players 7 passes and 8 gives -1, and
    // with no players even slot 0 is refused. The local marker, 0xff, is out of range here too.
    const struct {
        uint8_t slot;
        int32_t players, expected;
    } cases[] = {{0, 8, 0}, {7, 8, 7}, {8, 8, -1}, {200, 8, -1}, {SHOT_SLOT_LOCAL, 8, -1}, {0, 0, -1}};
    for (auto c : cases) {
        r.owner_slot = c.slot;
        EXPECT_EQ(shot_request_owner_slot(r, c.players), c.expected) << int(c.slot);
    }
}

TEST(Records, SpawnAndEndQueues) {
    Shot_spawn_queue spawns;
    _SHOTSPAWN out{};
    out.shot_id = 99;
    EXPECT_EQ(shot_spawn_pop(out, spawns), 0);
    EXPECT_EQ(out.shot_id, 99);  // untouched
    _SHOTSPAWN one{};
    one.shot_id = 5;
    ASSERT_TRUE(shot_spawn_push(spawns, one));
    EXPECT_EQ(shot_spawn_pop(out, spawns), 1);
    EXPECT_EQ(out.shot_id, 5);
    // Removing the only entry must reset both ends; a last pointer left behind would have the next
    // push link onto an entry that is gone.
    EXPECT_EQ(spawns.first, nullptr);
    EXPECT_EQ(spawns.last, nullptr);
    EXPECT_EQ(spawns.count, 0);

    Shot_end_queue ends;
    _SHOTEND e{};
    // A signed 16-bit count stops at 32767, so 40000 would read back as -25536.
    for (int i = 0; i < 40000; ++i) {  // beyond what a 16-bit count could hold
        e.shot_id = i;
        ASSERT_TRUE(shot_end_push(ends, e));
    }
    EXPECT_EQ(ends.count, 40000);
    ASSERT_EQ(shot_end_pop(e, ends), 1);
    EXPECT_EQ(e.shot_id, 0);
    shot_end_queue_clear(ends);
    EXPECT_EQ(ends.count, 0);
}

TEST(HitVolumes, AppendLinksInOrderAndDropsStaleLinks) {
    _HITDATA a, b, stale;
    a.next = &stale;  // left over from last frame's list
    // The list links the caller's own volumes through their next pointers and copies nothing, so a
    // volume must outlive the list it is in.
    _HITLIST list;
    list.init();
    list.append(&a);
    list.append(&b);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.first, &a);
    EXPECT_EQ(list.last, &b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, nullptr);
}

TEST(HitVolumes, ClearHitKeepsShapeAndPlace) {
    _HITDATA h;
    const Vec3 segment[2] = {{0, 1, 0}, {0, 2, 0}};
    // init() can fail, hence the assert. On success it gives a body volume an empty box list,
    // takes v1 from the second segment point and starts bound_centre at point_a.
    ASSERT_TRUE(h.init(0x01, 7, 2, 7, {1, 2, 3}, {4, 5, 6}, 50.0f, 2.0f, segment, 20.0f));
    EXPECT_EQ(h.shape, HIT_BODY);
    ASSERT_NE(h.shapes, nullptr);
    EXPECT_EQ(h.shapes->count, 0);
    EXPECT_EQ(h.edge, (Vec3{4, 5, 6}));
    EXPECT_EQ(h.v1, (Vec3{0, 2, 0}));
    EXPECT_EQ(h.bound_centre, (Vec3{1, 2, 3}));
    h.damage = 30;
    h.hit_by = 0x12;
    h.received_damage = 9;
    h.attacker_id = 4;
    h.hit_point = {9, 9, 9};
    h.force = 3;
    // Clears what a hit leaves behind but keeps shape, owner, team, group, position and radius, so
    // the volume can be used again without init(). Scale returns to 1, not 0.
    h.clear_hit();
    EXPECT_EQ(h.damage, 0);
    EXPECT_EQ(h.hit_by, 0);
    EXPECT_EQ(h.hit_class, 0);
    EXPECT_EQ(h.received_damage, 0);
    EXPECT_EQ(h.attacker_id, 0);
    EXPECT_EQ(h.hit_point, Vec3{});
    EXPECT_EQ(h.force, 0.0f);
    EXPECT_EQ(h.scale, 1.0f);
    EXPECT_EQ(h.shape, HIT_BODY);
    EXPECT_EQ(h.owner_id, 7);
    EXPECT_EQ(h.team, 2);
    EXPECT_EQ(h.group, 7);
    EXPECT_EQ(h.point_a, (Vec3{1, 2, 3}));
    EXPECT_EQ(h.radius, 20.0f);
    // A second init replaces the box list (the first one is freed, as ASan checks).
    _HITBOX box;
    // With a box in the list, the zero count after the next init() proves that the list was
    // replaced and not kept.
    box.name = "face";
    ASSERT_TRUE(hitbox_list_append(*h.shapes, box));
    ASSERT_TRUE(h.init(0x01, 7, 2, 7, {}, {}, 1.0f, 1.0f, segment, 1.0f));
    EXPECT_EQ(h.shapes->count, 0);
    // After construct() there is no box list at all, so shapes is null until init() runs again.
    h.construct();
    EXPECT_EQ(h.shapes, nullptr);
    EXPECT_EQ(h.shape, 0);
}

TEST(Targets, NameIsTerminatedAndListKeepsOrder) {
    Target_list list;
    _TARGET t;
    t.init();
    std::memset(t.name, 'A', sizeof t.name);  // 32 characters, no terminator
    t.id = 1;
    // The count belongs to the caller's record; the listed copy must start again from 0.
    t.seen_frames = 55;
    ASSERT_TRUE(target_list_add(list, t));
    // The same local record is reused with another id, which works because the list stores copies.
    t.id = 2;
    ASSERT_TRUE(target_list_add(list, t));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.first->record.id, 1);
    EXPECT_EQ(list.last->record.id, 2);
    // Adding overwrites the last of the 32 characters with the terminator, so a full name is cut
    // to 31.
    EXPECT_EQ(list.first->record.name[31], '\0');
    EXPECT_EQ(std::strlen(list.first->record.name), 31u);
    EXPECT_EQ(list.first->record.seen_frames, 0);
    list.first->record.set({1, 2, 3}, {4, 5, 6}, 10, 20, 255, 200, 3, 4, 1);
    EXPECT_EQ(list.first->record.present, 1);
    EXPECT_EQ(list.first->record.eye, (Vec3{1, 2, 3}));
    EXPECT_EQ(list.first->record.armour_trail, 200);
    target_list_clear(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
}

}  // namespace
