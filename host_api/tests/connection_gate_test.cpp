#include "server/connection_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vellmoor::host_api;

namespace {

enum class Step {
    Connect,
    Disconnect,
    OpenConsole,
    CloseConsole,
};

struct Move {
    Step step;
    std::string address;
    Admission expected = Admission::Admitted;
};

struct Case {
    std::string name;
    std::vector<Move> moves;
};

std::vector<Move> repeat(int times, Move move)
{
    return std::vector<Move>(static_cast<std::size_t>(times), move);
}

std::vector<Move> operator+(std::vector<Move> a, const std::vector<Move>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string A = "127.0.0.1";
const std::string B = "192.0.2.7";

}

// Limits: 8 connections, 2 of them never for consoles, 6 per address.
TEST(ConnectionGate, CountsEachConnectionOnceAndKeepsTheReserveForRequests)
{
    const Case cases[] = {
        { "a console takes no second slot",
            repeat(6, { Step::Connect, A }) + repeat(4, { Step::OpenConsole, A }) + repeat(2, { Step::Connect, B })
                + std::vector<Move> { { Step::Connect, B, Admission::ServerFull } } },
        { "consoles stop short of the reserve, requests do not",
            repeat(4, { Step::Connect, A }) + repeat(4, { Step::OpenConsole, A }) + repeat(4, { Step::Connect, B })
                + repeat(2, { Step::OpenConsole, B }) + std::vector<Move> { { Step::OpenConsole, B, Admission::ConsolesFull } } },
        { "one address keeps a reserve of its own for requests",
            repeat(6, { Step::Connect, A }) + repeat(4, { Step::OpenConsole, A })
                + std::vector<Move> { { Step::OpenConsole, A, Admission::ConsolesFull }, { Step::Connect, A, Admission::AddressFull },
                    { Step::Connect, B } } },
        { "a closed console frees its share",
            repeat(6, { Step::Connect, A }) + repeat(4, { Step::OpenConsole, A })
                + std::vector<Move> { { Step::OpenConsole, A, Admission::ConsolesFull }, { Step::CloseConsole, A }, { Step::OpenConsole, A } } },
        { "an address full for itself leaves the others in",
            repeat(6, { Step::Connect, B }) + std::vector<Move> { { Step::Connect, B, Admission::AddressFull }, { Step::Connect, A } } },
        { "a slot given back is taken again",
            repeat(6, { Step::Connect, B }) + repeat(2, { Step::Connect, A })
                + std::vector<Move> { { Step::Connect, A, Admission::ServerFull }, { Step::Disconnect, B }, { Step::Connect, A },
                    { Step::Disconnect, A }, { Step::Connect, B } } },
        { "a console needs a connection first", { { Step::OpenConsole, A, Admission::AddressFull } } },
    };
    for (const Case& c : cases) {
        ConnectionGate gate({ .max_connections = 8, .reserved_for_requests = 2, .max_per_address = 6 });
        int index = 0;
        for (const Move& m : c.moves) {
            switch (m.step) {
            case Step::Connect:
                EXPECT_EQ(gate.admit_connection(m.address), m.expected) << c.name << ", move " << index;
                break;
            case Step::Disconnect:
                gate.release_connection(m.address);
                break;
            case Step::OpenConsole:
                EXPECT_EQ(gate.admit_console(m.address), m.expected) << c.name << ", move " << index;
                break;
            case Step::CloseConsole:
                gate.release_console(m.address);
                break;
            }
            ++index;
        }
    }
}

TEST(ConnectionGate, BalancesWhenEveryoneLeaves)
{
    ConnectionGate gate({ .max_connections = 4, .reserved_for_requests = 1, .max_per_address = 4 });
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(gate.admit_connection(A), Admission::Admitted);
    ASSERT_EQ(gate.admit_console(A), Admission::Admitted);
    EXPECT_EQ(gate.connections(), 3);
    EXPECT_EQ(gate.consoles(), 1);
    EXPECT_EQ(gate.connections_from(A), 3);
    gate.release_console(A);
    for (int i = 0; i < 3; ++i)
        gate.release_connection(A);
    EXPECT_EQ(gate.connections(), 0);
    EXPECT_EQ(gate.consoles(), 0);
    EXPECT_EQ(gate.connections_from(A), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gate.admit_connection(B), Admission::Admitted);
}

TEST(ConnectionGate, RefusalsSayWhenToComeBack)
{
    for (Admission a : { Admission::ServerFull, Admission::AddressFull, Admission::ConsolesFull }) {
        Response r = refusal_response(a);
        EXPECT_EQ(r.status, 503);
        ASSERT_NE(r.header("Retry-After"), nullptr);
        EXPECT_EQ(*r.header("Retry-After"), "5");
        EXPECT_NE(r.body.find("try again"), std::string::npos) << r.body;
    }
}
