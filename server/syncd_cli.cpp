/*
 * Turns a command line into a one-off account operation or a running sync server, and the outcome
 * into an exit code. runSyncd takes off the leading --db option, picks the command and catches the
 * standard exceptions that come out of it, so account and serve return codes only for the failures
 * they recognise themselves. Both check their arguments before they open the database. Results go
 * to out, while problems and the server's messages go to err, so a script can capture a new key
 * from out alone.
 */
#include "syncd_cli.h"

#include "accounts.h"
#include "http_service.h"
#include "sync_store.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iomanip>
#include <pthread.h>
#include <sstream>
#include <thread>

namespace tallivant::server {

namespace {

// kHelp promises these exit codes to scripts, so a change here has to be made in its last line
// too.
constexpr int kUsage = 2;
constexpr int kFailed = 1;

// serve leaves an option that is not given at the value ServeOptions starts with, so the defaults
// quoted in this text must be kept in step with that type.
const char* const kHelp =
    R"(tallivant-syncd: the sync service for Tallivant. It stores the sealed document versions that
devices push and pull; it cannot read them.

Usage:
  tallivant-syncd [--db DATABASE] account add NAME     create an account; prints only its new key
  tallivant-syncd [--db DATABASE] account list         account names and creation times (UTC)
  tallivant-syncd [--db DATABASE] account remove NAME  delete an account and everything stored for it
  tallivant-syncd [--db DATABASE] serve --listen HOST:PORT [--cert FILE --key FILE] [options]
  tallivant-syncd --help
  tallivant-syncd --version

--db DATABASE      A SQLite file (created when missing; default ./tallivant-sync.db), or a PostgreSQL
                   connection string starting with postgresql:// or postgres://. Several instances
                   may serve one PostgreSQL database at once. The schema is created on first use.

serve options:
--listen HOST:PORT The address to listen on, for example 0.0.0.0:8443, [::]:8443 or 127.0.0.1:8080.
--cert FILE        The TLS certificate chain (PEM). With --key, the service speaks HTTPS.
--key FILE         The certificate's private key (PEM).
                   Without --cert and --key the service speaks plain HTTP, which is allowed only when
                   HOST is a loopback address (behind a reverse proxy that provides HTTPS): account
                   keys travel in every request.
--threads N        Requests served at once (default 32); each holds one database connection.
                   A request reaches a worker only once it has fully arrived, so slow clients
                   hold none; each exchange must end within 30 seconds, and one client address
                   may have at most 16 connections open at once.
--max-body BYTES   The largest request body accepted (default 16777216); larger ones get 413.
--timeout SECONDS  The time allowed for receiving a request and for each write of the answer
                   (default 20; devices give up after 30). Each database statement, waits for
                   locks included, is limited to 20 seconds.

Devices connect to https://HOST:PORT (the program adds /api/sync/) with an account's key.
The service logs one line per request on standard error: time, remote address, operation,
status and duration. SIGTERM or SIGINT stops it at once: connections whose request has not fully
arrived are closed, and requests already received are answered within 4 seconds.
Exit codes: 0 success, 2 usage error, 1 any other failure.
)";

// The division drops the milliseconds: 1500 gives 1970-01-01T00:00:01Z. gmtime_r fills the local
// tm, where gmtime would share one buffer between threads.
std::string utcText(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::ostringstream out;
    out << std::put_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
    return out.str();
}

// Reads the system clock, since utcText later shows the stored number as a calendar time; a steady
// clock has no such meaning.
std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Names are shown one per line with a tab before the time, so they hold neither.
bool validName(const std::string& name) {
    // size() counts bytes, so a letter outside ASCII uses up two or more of the 200.
    if (name.empty() || name.size() > 200) return false;
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and get every non-ASCII name refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Returns the exit code so that a caller can report and leave in one statement.
int usage(std::ostream& err, const std::string& problem) {
    err << "tallivant-syncd: " << problem << "\nRun tallivant-syncd --help for the usage.\n";
    return kUsage;
}

// Accepts digits only, so a sign, a space or a unit fails. The limit of 18 digits keeps std::stoll
// from throwing, as the largest long long has 19. value is also written when it is out of range,
// so use it only after a true result.
bool parseNumber(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

// Each branch tests the number of arguments together with the word, so "list extra" ends at the
// usage message below. The store is opened inside the branches, which means a mistyped command
// never reaches the database.
int account(const std::string& db, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usage(err, "account needs add, list or remove.");
    const std::string& what = args[0];
    if (what == "list" && args.size() == 1) {
        for (const AccountInfo& a : openStore(db)->accounts())
            out << a.name << '\t' << utcText(a.created) << '\n';
        return 0;
    }
    if ((what == "add" || what == "remove") && args.size() == 2) {
        const std::string& name = args[1];
        // Removal skips validName: a name that no account has is simply reported as not found.
        if (what == "remove") {
            if (openStore(db)->removeAccount(name)) return 0;
            err << "tallivant-syncd: There is no account named \"" << name << "\".\n";
            return kFailed;
        }
        if (!validName(name))
            return usage(err, "An account name is 1 to 200 characters long, without tabs or line breaks.");
        // Only the hash of the key is handed to the store, so the line printed below is the one
        // chance to read the key itself.
        const std::string key = newAccountKey();
        if (!openStore(db)->addAccount(name, accountKeyHash(key), nowMillis())) {
            err << "tallivant-syncd: An account named \"" << name << "\" exists already. Choose another name.\n";
            return kFailed;
        }
        // Printed after the store has accepted the account, so a key on out always belongs to an
        // account that was added.
        out << key << '\n';
        return 0;
    }
    return usage(err, "account add NAME, account list or account remove NAME.");
}

// Stops the server on SIGTERM or SIGINT. The signals are blocked in every thread (the server's
// workers start after this), and one thread waits for them, so no handler runs inside a request.
class SignalStop {
public:
    // The mask is set before the waiter starts because a new thread inherits the mask of its
    // creator. A thread that left SIGTERM unblocked could receive it, and the default action would
    // end the process at once. The waiter keeps a reference to the server, so the server must
    // outlive this object.
    explicit SignalStop(SyncServer& server) {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
        m_waiter = std::thread([this, &server] {
            int signal = 0;
            while (sigwait(&m_signals, &signal) == 0) {
                // The destructor sets m_done before it sends its own SIGTERM, which is how the
                // waiter tells that wake-up from a real request to stop.
                if (m_done) return;
                // A signal that arrives before the server runs is kept until it does.
                while (!server.isRunning() && !m_done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Checked again because the loop above also ends when this object is destroyed
                // before the server ever ran, as when an exception leaves serve early.
                if (!m_done) server.stop();
                return;
            }
        });
    }
    ~SignalStop() {
        // This has to come before the signal, or the waiter would take the wake-up for a real
        // request. The thread is not joined yet, so its handle is still valid even if a real
        // signal has already made it return.
        m_done = true;
        pthread_kill(m_waiter.native_handle(), SIGTERM); // wakes the waiter when no signal came
        m_waiter.join();
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

private:
    sigset_t m_signals{};
    sigset_t m_previous{};
    // Written by the destroying thread while the waiter reads it, hence atomic.
    std::atomic<bool> m_done{false};
    std::thread m_waiter;
};

int serve(const std::string& db, const std::vector<std::string>& args, std::ostream& err) {
    ServeOptions options;
    std::string listen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option takes a value, so a last word without one is refused before its name is
        // looked at: a lone --verbose is reported as needing a value, not as unknown.
        if (i + 1 >= args.size()) return usage(err, a + " needs a value.");
        // Steps past the value, so the loop sees option names only. When an option is repeated,
        // the last value wins.
        const std::string& value = args[++i];
        long long n = 0;
        // A numeric option whose value fails parseNumber falls through to the later branch that
        // repeats its name. That is why "--threads 0" is reported as out of range and not as an
        // unknown option.
        if (a == "--listen")
            listen = value;
        else if (a == "--cert")
            options.cert = value;
        else if (a == "--key")
            options.key = value;
        else if (a == "--threads" && parseNumber(value, 1, 1024, n))
            options.threads = static_cast<int>(n);
        else if (a == "--max-body" && parseNumber(value, 1024, 1LL << 32, n))
            options.maxBodyBytes = static_cast<std::size_t>(n);
        else if (a == "--timeout" && parseNumber(value, 1, 3600, n))
            options.timeout = std::chrono::seconds(n);
        else if (a == "--threads" || a == "--max-body" || a == "--timeout")
            return usage(err, "The value of " + a + " is out of range.");
        else
            return usage(err, "Unknown option " + a + ".");
    }
    if (listen.empty()) return usage(err, "serve needs --listen HOST:PORT.");
    // The last colon separates the port, as an IPv6 host has colons of its own: "[::]:8443" splits
    // into "[::]" and 8443, and the brackets are then removed to leave "::".
    const std::size_t colon = listen.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || !parseNumber(listen.substr(colon + 1), 1, 65535, port))
        return usage(err, "--listen takes HOST:PORT, for example 127.0.0.1:8080 or 0.0.0.0:8443.");
    options.host = listen.substr(0, colon);
    if (options.host.size() >= 2 && options.host.front() == '[' && options.host.back() == ']')
        options.host = options.host.substr(1, options.host.size() - 2);
    if (options.host.empty()) return usage(err, "--listen needs a host, for example 0.0.0.0:8443.");
    options.port = static_cast<int>(port);
    // Refuses one file without the other. From here on, an empty cert alone means plain HTTP.
    if (options.cert.empty() != options.key.empty()) return usage(err, "--cert and --key go together.");
    if (options.cert.empty() && !isLoopbackHost(options.host))
        return usage(err, "Plain HTTP is served only on a loopback address (127.0.0.1, ::1, localhost), since "
                          "account keys travel in every request. Give --cert FILE --key FILE to serve HTTPS on " +
                              options.host + ", or put a reverse proxy that provides HTTPS in front.");

    // The HTTP library writes to sockets without MSG_NOSIGNAL: a device that hangs up while its
    // answer is being written must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Each of the next three objects uses the one before it, and they are destroyed in reverse:
    // the waiter is joined before the server goes, and the server goes before its pool. Keep this
    // order.
    StorePool pool(db);
    pool.use([](SyncStore&) { return 0; }); // the database is reachable and its schema is there
    SyncServer server(pool, options, err);
    SignalStop stopper(server);
    // Binding is separate from running so that the "serving" line appears only after it; an
    // exception from here goes to runSyncd and gives exit code 1.
    server.bind();
    err << "tallivant-syncd: serving " << (options.cert.empty() ? "http" : "https") << " on " << listen << '\n';
    server.run();
    err << "tallivant-syncd: stopped\n";
    return 0;
}

} // namespace

int runSyncd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string db = "./tallivant-sync.db";
    std::size_t i = 0;
    // The whole command line is searched first, so "account add --help" prints the help and
    // creates no account.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        } else if (a == "--version") {
            out << "tallivant-syncd " << TALLIVANT_APP_VERSION << "\n";
            return 0;
        }
    // --db counts only in front of the command. Further back it lands in rest, where account and
    // serve refuse it as a usage error.
    if (i < args.size() && args[i] == "--db") {
        if (i + 1 >= args.size() || args[i + 1].empty()) return usage(err, "--db needs a path or a connection string.");
        db = args[i + 1];
        i += 2;
    }
    if (i >= args.size()) return usage(err, "Give a command: account or serve.");
    const std::string command = args[i];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    try {
        if (command == "account") return account(db, rest, out, err);
        if (command == "serve") return serve(db, rest, err);
    } catch (const std::exception& e) {
        err << "tallivant-syncd: " << e.what() << '\n';
        return kFailed;
    }
    return usage(err, "Unknown command " + command + ".");
}

} // namespace tallivant::server
