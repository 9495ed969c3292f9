#pragma once
// A session bus of the test program's own with a stand-in desktop on it, started before the
// first test and given to Qt through the environment before anything asks for the session bus.
#include "tests/support/StandInDesktop.h"

#include <gtest/gtest.h>

#include <memory>

class TPrivateBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        Bus = std::make_unique<TPrivateSessionBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", Bus->Address().toLocal8Bit());
        Desktop = std::make_unique<TStandInDesktop>(Bus->Address());
    }
    void TearDown() override
    {
        Desktop.reset();
        Bus.reset();
    }
    static inline std::unique_ptr<TPrivateSessionBus> Bus;
    static inline std::unique_ptr<TStandInDesktop> Desktop;
};
