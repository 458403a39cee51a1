/*
 * Checks the order in which a message map is searched. A message goes through the rows of the
 * derived class and then through the map of its base, until a handler with the same class and type
 * returns true. The two targets here have handlers that only note their names, so the calls list
 * shows which ones ran and in what order.
 */
#include "service/session/ipccmsg_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvex::ipccmsg_target;
using quorvex::map_end;
using quorvex::map_row;
using quorvex::message_map;
using quorvex::message_map_row;
using quorvex::transport_client;

namespace {

// Makes a handler that notes its own name and returns a fixed answer. False means that it
// declines, and the search goes on to the next matching row.
#define TEST_HANDLER(name, answer)                                                                          \
    bool name(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t, uint32_t, \
              uint16_t)                                                                                     \
    {                                                                                                       \
        calls.push_back(#name);                                                                             \
        return answer;                                                                                      \
    }

// Holds the calls list that the handlers of both classes write to.
class base_target : public ipccmsg_target {
public:
    std::vector<std::string> calls;
    TEST_HANDLER(base_only, true)
    TEST_HANDLER(base_shared, true)

    const message_map* get_message_map() const override { return map(); }
    // Static, so that a derived map can name this function as its parent. The link to the base is
    // a function, not a map object.
    static const message_map* map()
    {
        // Static as well, since the map is returned by address and its rows must outlive the call.
        static const message_map_row rows[] = {
            map_row(1, 1, &base_target::base_only),
            map_row(2, 2, &base_target::base_shared),
            map_end(),
        };
        static const message_map m = {&ipccmsg_target::root_map, rows};
        return &m;
    }
};

class derived_target : public base_target {
public:
    TEST_HANDLER(declines, false)
    TEST_HANDLER(takes, true)
    TEST_HANDLER(after_end, true)

    const message_map* get_message_map() const override
    {
        // Has two rows for 3, 3, and one for 2, 2 that the base knows too, so that a declined
        // message can be followed both within a map and up to the parent.
        static const message_map_row rows[] = {
            map_row(2, 2, &derived_target::declines),
            map_row(3, 3, &derived_target::declines),
            map_row(3, 3, &derived_target::takes),
            {quorvex::kMapEnd, 99, nullptr},  // an end row's type does not matter
            map_row(4, 4, &derived_target::after_end),
        };
        static const message_map m = {&base_target::map, rows};
        return &m;
    }
};

}  // namespace

TEST(MessageMap, WalkFromDerivedToBase)
{
    struct message_case {
        int32_t msg_class;
        int32_t msg_type;
        bool taken;
        std::vector<std::string> calls;
    };
    const message_case cases[] = {
        {1, 1, true, {"base_only"}},                 // only the base knows it
        {2, 2, true, {"declines", "base_shared"}},   // derived declines, base takes
        {3, 3, true, {"declines", "takes"}},         // the second row for the pair is tried
        {4, 4, false, {}},                           // rows after the end row are never read
        {9, 9, false, {}},                           // nobody knows it
    };
    for (const message_case& c : cases) {
        // A new target for each case, so that calls starts empty.
        derived_target t;
        // Null data of length 0 will do, because the test handlers ignore their arguments.
        EXPECT_EQ(t.on_message(nullptr, c.msg_class, c.msg_type, nullptr, 0, 0, 0), c.taken) << c.msg_class;
        EXPECT_EQ(t.calls, c.calls) << c.msg_class;
    }
}
