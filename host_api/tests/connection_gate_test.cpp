/*
 * Plays scripted sequences of connects, answers, disconnects and console opens against a
 * ConnectionGate and checks each admission, refusal and eviction it reports. Each Case is a list
 * of Moves. A Player replays them in order and keeps its own record of every admitted connection,
 * so later moves can name one by index or by address. The first test checks how connections and
 * consoles count against the total, the console share and the per-address limit. The second checks
 * which waiting connection a full address gives up, and the last two check that releases balance
 * the counters and what a refusal answers.
 */
#include "server/connection_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellmoor::host_api;

namespace {

enum class Step {
    // A connection whose request head arrives at once: it is in a request.
    Connect,
    // A connection that holds its head back, as slow clients do.
    ConnectSlow,
    // A connection's answer went out; kept alive, it waits for the next.
    Answer,
    // Releases a connection's slot, as its session would when it ends.
    Disconnect,
    // Asks the gate for a console on an admitted connection and checks the answer against
    // `expected`.
    OpenConsole,
    // Gives a console back; the connection itself stays admitted.
    CloseConsole,
};

struct Move {
    Step step;
    std::string address;
    // Only the connect steps and OpenConsole check this; the other steps ignore it.
    Admission expected = Admission::Admitted;
    // Connect: the connection (numbered by the connects before it, from 0)
    // whose slot the newcomer takes, if any. Other steps: the connection they
    // act on; by default the latest one of `address` the step fits.
    std::optional<int> which = std::nullopt;
};

struct Case {
    std::string name;
    std::vector<Move> moves;
};

// Builds `times` identical moves, so a case can say "six connects from A" in one call.
std::vector<Move> repeat(int times, Move move)
{
    return std::vector<Move>(static_cast<std::size_t>(times), move);
}

// `a` is taken by value, so its copy is extended and returned, which lets cases chain move lists
// with +.
std::vector<Move> operator+(std::vector<Move> a, const std::vector<Move>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A and B are two client addresses, so a per-address limit reached by one can be told apart from
// the server-wide limit.
const std::string A = "127.0.0.1";
const std::string B = "192.0.2.7";

// Plays the moves as the listener and the sessions would.
class Player {
public:
    explicit Player(ConnectionLimits limits)
        : gate(limits)
    {
    }

    // Runs the moves in order and tags every expectation with the case name and move number, so a
    // failure points at its move. An admitted Connect starts a request at once, while ConnectSlow
    // leaves the connection waiting for its head; that difference decides which connections may
    // later be evicted.
    void play(const Case& c)
    {
        int index = 0;
        for (const Move& m : c.moves) {
            std::string where = c.name + ", move " + std::to_string(index++);
            switch (m.step) {
            case Step::Connect:
            case Step::ConnectSlow: {
                ConnectionTicket ticket = gate.admit_connection(m.address);
                EXPECT_EQ(ticket.admission, m.expected) << where;
                // The expected evictee is looked up before the newcomer is pushed, so `which`
                // indexes only earlier connections; refused connects are never pushed and so take
                // no index.
                std::optional<ConnectionId> expected_evicted;
                if (m.which)
                    expected_evicted = held.at(static_cast<std::size_t>(*m.which)).id;
                EXPECT_EQ(ticket.evicted, expected_evicted) << where;
                // The evicted connection's session is played out before the newcomer is recorded.
                if (ticket.evicted)
                    evict(*ticket.evicted, where);
                if (ticket.admission == Admission::Admitted) {
                    held.push_back({ m.address, ticket.id });
                    if (m.step == Step::Connect) {
                        // A freshly admitted connection must be able to start its request.
                        EXPECT_TRUE(gate.start_request(ticket.id)) << where;
                    }
                }
                break;
            }
            case Step::Answer:
                // From this move on the connection waits between requests, and the order of Answer
                // moves is what the kept-alive eviction case checks.
                EXPECT_TRUE(gate.wait_for_request(pick(m, [](const Held& candidate) { return !candidate.console; }).id)) << where;
                break;
            case Step::Disconnect: {
                Held& h = pick(m, [](const Held& candidate) { return !candidate.console; });
                gate.release_connection(h.id);
                // Marked gone rather than erased, so indices into `held` stay valid for later
                // `which` values.
                h.gone = true;
                break;
            }
            case Step::OpenConsole: {
                Held& h = pick(m, [](const Held& candidate) { return !candidate.console; });
                Admission admission = gate.admit_console(h.id);
                EXPECT_EQ(admission, m.expected) << where;
                // Only an admitted console is recorded, so after a refusal the connection is still
                // picked as one without a console.
                h.console = admission == Admission::Admitted;
                break;
            }
            case Step::CloseConsole:
                // Closes the console on the newest connection of the address that holds one,
                // unless `which` names another.
                gate.release_console(pick(m, [](const Held& candidate) { return candidate.console; }).id);
                break;
            }
        }
    }

    ConnectionGate gate;

private:
    // The Player's view of one admitted connection; `gone` is set once it is released or evicted.
    struct Held {
        std::string address;
        ConnectionId id;
        bool console = false;
        bool gone = false;
    };

    // An explicit `which` wins outright, without consulting `fits`. Otherwise the newest
    // connection of the address that is not gone and fits is chosen. If none fits, the failure is
    // recorded and a static placeholder is returned, so the case runs on and reports its later
    // moves.
    template<typename Fits>
    Held& pick(const Move& m, Fits fits)
    {
        if (m.which)
            return held.at(static_cast<std::size_t>(*m.which));
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            if (!it->gone && it->address == m.address && fits(*it))
                return *it;
        ADD_FAILURE() << "no connection of " << m.address << " for this step";
        static Held none;
        return none;
    }

    // What the evicted connection's session sees, then its release.
    void evict(ConnectionId id, const std::string& where)
    {
        // An evicted connection may neither start a request nor go back to waiting, whatever state
        // it was in.
        EXPECT_FALSE(gate.start_request(id)) << where;
        EXPECT_FALSE(gate.wait_for_request(id)) << where;
        // The session still releases it; BalancesWhenEveryoneLeaves checks that this second
        // release is not counted again.
        gate.release_connection(id);
        for (Held& h : held)
            if (h.id == id)
                h.gone = true;
    }

    std::vector<Held> held;
};

}

// Limits: 8 connections, 2 of them never for consoles, 6 per address.
TEST(ConnectionGate, CountsEachConnectionOnceAndKeepsTheReserveForRequests)
{
    // Worked limits: consoles may hold at most 8 − 2 = 6 connections in all and 6 − 2 = 4 from one
    // address, so the seventh console overall and the fifth from A are refused. The first case
    // fills 6 + 2 = 8 connections with four consoles among them, and a ninth connect is
    // ServerFull. In "a slot given back" the third A is refused although A holds only two, because
    // the server is full and A has no waiting connection to give up.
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
        { "a console needs a connection in a request",
            std::vector<Move> { { Step::ConnectSlow, A }, { Step::OpenConsole, A, Admission::AddressFull } } },
    };
    for (const Case& c : cases) {
        // A fresh Player per case, so no gate state carries from one case to the next.
        Player player({ .max_connections = 8, .reserved_for_requests = 2, .max_per_address = 6 });
        player.play(c);
    }
}

// Same limits: 8 connections, 6 per address.
TEST(ConnectionGate, AFullAddressMakesRoomByClosingItsLongestWaitingConnection)
{
    // Traced first case: the six slow connections are 0 to 5. The seventh connect evicts 0 and
    // becomes 6, the slow eighth evicts 1 and becomes 7, and the ninth evicts 2, still the oldest
    // waiter, not the newer 7. In the last case B's waiting connections never make room for A, so
    // A's third connect is refused, while B's newcomer evicts B's 0. Once A's 7 is answered and
    // waiting, A's next connect evicts it.
    const Case cases[] = {
        { "slow connections give way, oldest first",
            repeat(6, { Step::ConnectSlow, A })
                + std::vector<Move> { { Step::Connect, A, Admission::Admitted, 0 }, { Step::ConnectSlow, A, Admission::Admitted, 1 },
                    { Step::Connect, A, Admission::Admitted, 2 } } },
        { "a kept-alive connection between requests gives way by how long it has waited",
            repeat(6, { Step::Connect, A })
                + std::vector<Move> { { Step::Answer, A, Admission::Admitted, 4 }, { Step::Answer, A, Admission::Admitted, 1 },
                    { Step::Connect, A, Admission::Admitted, 4 }, { Step::Connect, A, Admission::Admitted, 1 },
                    { Step::Connect, A, Admission::AddressFull } } },
        { "a connection in a request or a console is never taken",
            repeat(2, { Step::Connect, A }) + repeat(2, { Step::OpenConsole, A }) + repeat(3, { Step::Connect, A })
                + std::vector<Move> { { Step::ConnectSlow, A }, { Step::Connect, A, Admission::Admitted, 5 },
                    { Step::Connect, A, Admission::AddressFull } } },
        { "the newcomer itself gives way while it still waits",
            repeat(5, { Step::Connect, A })
                + std::vector<Move> { { Step::ConnectSlow, A }, { Step::ConnectSlow, A, Admission::Admitted, 5 },
                    { Step::ConnectSlow, A, Admission::Admitted, 6 } } },
        { "a full server takes a slot only from the newcomer's own address",
            repeat(6, { Step::ConnectSlow, B }) + repeat(2, { Step::Connect, A })
                + std::vector<Move> { { Step::Connect, A, Admission::ServerFull }, { Step::Connect, B, Admission::Admitted, 0 },
                    { Step::Answer, A, Admission::Admitted, 7 }, { Step::Connect, A, Admission::Admitted, 7 } } },
    };
    // Traced: in the kept-alive case 4 is answered before 1, so 4 goes first and then 1, and the
    // third connect finds all six in requests and is AddressFull. In the console case the consoles
    // land on 1 and then 0, since pick takes the newest free connection, so slow 5 is the only one
    // that can go. In the newcomer case 6 evicts 5, then 7 evicts 6, the connection admitted one
    // move earlier.
    for (const Case& c : cases) {
        Player player({ .max_connections = 8, .reserved_for_requests = 2, .max_per_address = 6 });
        player.play(c);
    }
}

TEST(ConnectionGate, BalancesWhenEveryoneLeaves)
{
    // Smaller limits make eviction easy to reach: three connections in requests, one of them also
    // holding the only console.
    ConnectionGate gate({ .max_connections = 4, .reserved_for_requests = 1, .max_per_address = 4 });
    std::vector<ConnectionId> ids;
    for (int i = 0; i < 3; ++i) {
        auto ticket = gate.admit_connection(A);
        ASSERT_EQ(ticket.admission, Admission::Admitted);
        ASSERT_TRUE(gate.start_request(ticket.id));
        ids.push_back(ticket.id);
    }
    ASSERT_EQ(gate.admit_console(ids[0]), Admission::Admitted);
    EXPECT_EQ(gate.connections(), 3);
    EXPECT_EQ(gate.consoles(), 1);
    EXPECT_EQ(gate.connections_from(A), 3);

    // One more waits for its head and is overtaken by a newcomer; its
    // session lets go after the gate forgot it.
    auto slow = gate.admit_connection(A);
    // A now has 4 connections, the per-address and the server limit both, so the newcomer evicts
    // the slow connection that never started a request.
    auto newcomer = gate.admit_connection(A);
    ASSERT_EQ(newcomer.evicted, slow.id);
    EXPECT_EQ(gate.connections_from(A), 4);
    gate.release_connection(slow.id);
    // Releasing the already evicted connection leaves the count at 4, because the newcomer holds
    // the slot the gate took back.
    EXPECT_EQ(gate.connections_from(A), 4);
    ids.push_back(newcomer.id);

    // The console goes back before its connection; afterwards every counter must read zero.
    gate.release_console(ids[0]);
    for (ConnectionId id : ids)
        gate.release_connection(id);
    EXPECT_EQ(gate.connections(), 0);
    EXPECT_EQ(gate.consoles(), 0);
    EXPECT_EQ(gate.connections_from(A), 0);
    // Four admissions from B show the whole capacity is usable again, not only that the counters
    // read zero.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gate.admit_connection(B).admission, Admission::Admitted);
}

TEST(ConnectionGate, RefusalsSayWhenToComeBack)
{
    // Every refusal kind gets the same 503 with a Retry-After of 5 seconds and a body asking the
    // client to try again.
    for (Admission a : { Admission::ServerFull, Admission::AddressFull, Admission::ConsolesFull }) {
        Response r = refusal_response(a);
        EXPECT_EQ(r.status, 503);
        ASSERT_NE(r.header("Retry-After"), nullptr);
        EXPECT_EQ(*r.header("Retry-After"), "5");
        EXPECT_NE(r.body.find("try again"), std::string::npos) << r.body;
    }
}
