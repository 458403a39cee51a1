/*
 * Checks the lookups from message class and type numbers to names, where a number without a name
 * gives "unknown". Samples cover single entries and gaps, and a scan counts the named ones.
 */
#include "service/protocol/msg_names.h"

#include <gtest/gtest.h>

using quorvex::msg_class_name;
using quorvex::msg_type_name;

TEST(MsgNames, ClassNames)
{
    EXPECT_EQ(msg_class_name(0), "Class_Login");
    EXPECT_EQ(msg_class_name(7), "Class_Client");
    EXPECT_EQ(msg_class_name(60), "Class_FileTransfer");
    for (int missing : {37, 48, 65, -1, 61}) EXPECT_EQ(msg_class_name(missing), "unknown") << missing;
}

TEST(MsgNames, TypeNames)
{
    EXPECT_EQ(msg_type_name(0), "Type_Client_UserLogin");
    EXPECT_EQ(msg_type_name(396), "Type_ACD_CallEstablished_Real");
    EXPECT_EQ(msg_type_name(891), "Type_Client_CallingNumRelease");
    for (int missing : {679, 688, 892, -1}) EXPECT_EQ(msg_type_name(missing), "unknown") << missing;
}

TEST(MsgNames, TablesHaveEveryRecord)
{
    int classes = 0, types = 0;
    // Starts below zero and runs past 891, the highest type sampled above, to cross both ends.
    // Each comparison adds 0 or 1, so adding or losing a name changes the totals below.
    for (int v = -1; v <= 900; ++v) {
        classes += msg_class_name(v) != "unknown";
        types += msg_type_name(v) != "unknown";
    }
    EXPECT_EQ(classes, 57);
    EXPECT_EQ(types, 827);
}

TEST(MsgNames, LookupReturnsACopy)
{
    std::string name = msg_class_name(2);
    name[0] = 'X';
    EXPECT_EQ(msg_class_name(2), "Class_ACD");
}
