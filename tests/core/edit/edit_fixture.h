#pragma once
// A document for the editing tests: squares as shapes, squares as paths made
// from them, groups with member lists, all in one session.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/session.h"
#include "geometry/transform.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "model/record_extents.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv::testing {

using Handles = std::vector<ObjectHandle>;

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<Session>(services, ConfigPathsFor(dir.Path()));
    ASSERT_TRUE(ResetObjectLists(S().doc.lists));
  }

  Session& S() { return *session_; }
  ObjectLists& L() { return S().doc.lists; }
  HandleHeap& H() { return L().heap; }
  RecordRef Rec(ObjectHandle h) { return RecordRef(H().Data(h)); }
  uint8_t State(ObjectHandle h) { return Rec(h).State(); }
  bool Has(ObjectHandle h, uint8_t flag) { return (State(h) & flag) != 0; }
  GroupRef Grp(ObjectHandle g) { return *GroupOf(H(), g); }

  // A square of `side` world units with its lower left corner at (x, y),
  // appended to its list, committed (not new) and selected unless asked.
  ObjectHandle Square(uint16_t kind, double x, double y, double side = 1000, bool selected = true,
                      uint8_t type = PT_SHAPE) {
    Outline o;
    o.start = {x, y};
    o.closed = true;
    o.segments = {{false, {}, {}, {x + side, y}},
                  {false, {}, {}, {x + side, y + side}},
                  {false, {}, {}, {x, y + side}},
                  {false, {}, {}, {x, y}}};
    const uint8_t state = static_cast<uint8_t>(OF_VISIBLE | (selected ? OF_SELECTED : 0));
    const ObjectHandle h = BuildRecord(H(), {o}, type, state, 0);
    EXPECT_NE(h, 0);
    EXPECT_TRUE(AppendToList(L(), kind, h));
    Rec(h).Clear(OF_NEW);
    return h;
  }
  ObjectHandle Shape(double x, double y, bool selected = true) {
    return Square(kDesignList, x, y, 1000, selected);
  }
  // A path around a shape: 100 units wider on every side.
  ObjectHandle Path(ObjectHandle source, ObjectHandle group, bool selected = true) {
    WorldBox b = Box(source);
    const ObjectHandle p =
        Square(kPathList, b.minX - 100, b.minY - 100, b.maxX - b.minX + 200, selected, PT_MALE_BASIC);
    Rec(p).SetSource(source);
    Rec(p).SetGroup(group);
    return p;
  }
  ObjectHandle Group(const Handles& members) {
    const ObjectHandle g = NewGroup(L(), kGroupList);
    EXPECT_NE(g, 0);
    ObjectHandle list = 0;
    for (ObjectHandle m : members) list = AddToMemberList(H(), list, m);
    Grp(g).Clear(GF_NEW);
    Grp(g).SetMemberList(list);
    return g;
  }

  WorldBox Box(ObjectHandle h) {
    WorldBox b;
    EXPECT_TRUE(RecordExtents(H(), h, b));
    return b;
  }
  Handles List(uint16_t kind) {
    Handles out;
    for (uint32_t i = 0; i < L().ListOf(kind)->count; ++i) out.push_back(L().At(kind, i));
    return out;
  }
  Handles Live(uint16_t kind) {
    Handles out;
    for (ObjectHandle h : List(kind))
      if (!Has(h, OF_DELETED)) out.push_back(h);
    return out;
  }
  Handles Members(ObjectHandle g) {
    Handles out;
    const ObjectHandle list = Grp(g).MemberList();
    for (uint32_t i = 0; i < HandleCount(H(), list); ++i) out.push_back(HandleAt(H(), list, i));
    return out;
  }

  TempDir dir;
  RecordingServices services;
  std::unique_ptr<Session> session_;
};

}  // namespace orv::testing
