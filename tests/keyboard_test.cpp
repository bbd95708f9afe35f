#include "keyboard.h"

#include <gtest/gtest.h>

#include "tessel.h"

namespace {

struct keyboard_test : testing::Test {
  void SetUp() override { sim::last_key = 0; }
  void TearDown() override { sim::last_key = 0; }
};

} // namespace

TEST_F(keyboard_test, empty_mailbox_reads_as_no_key_and_stays_empty) {
  EXPECT_FALSE(keyboard::key_event_available());
  EXPECT_EQ(keyboard::read_key_event(), 0);
  EXPECT_EQ(sim::last_key.load(), 0);
  EXPECT_FALSE(keyboard::key_event_available());
}

TEST_F(keyboard_test, a_key_is_read_once) {
  sim::last_key.store(0x0148);
  EXPECT_TRUE(keyboard::key_event_available());
  EXPECT_EQ(keyboard::read_key_event(), 0x0148);
  EXPECT_FALSE(keyboard::key_event_available());
  EXPECT_EQ(keyboard::read_key_event(), 0);
}

TEST_F(keyboard_test, the_newer_of_two_unread_keys_wins) {
  sim::last_key.store(0x0071);
  sim::last_key.store(0x001B);
  EXPECT_EQ(keyboard::read_key_event(), 0x001B);
  EXPECT_FALSE(keyboard::key_event_available());
}
