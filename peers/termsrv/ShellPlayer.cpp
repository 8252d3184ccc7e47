/*
 * Plays the scripted remote shell over one message channel. run() works through the script's
 * steps; sleep and expect steps spend their time in pump(), which receives messages and passes
 * each to handle(), so client commands are answered while the script waits. A log-off from the
 * client and the errinfo, close and drop steps set the shared ended_ flag, which stops the script
 * and makes a later log-off go unanswered. After the script the shell keeps answering until ended_
 * or stop is set, then empties the channel.
 */
#include "ShellPlayer.h"

#include "ShellRecords.h"

#include <QCryptographicHash>
#include <QJsonObject>

#include <thread>

namespace jem::termsrv {

namespace {
constexpr uint32_t kErrorInfoLogoffByUser = 0x0C;
constexpr uint16_t kEventShellStarted = 0x0800;
constexpr uint16_t kEventLoggedOff = 0x3000;

// Zero-padded to four digits, so log records line up: 8 becomes 0x0008.
QString hex16(unsigned v) {
    return QString("0x%1").arg(v, 4, 16, QChar('0'));
}
} // namespace

void ShellPlayer::sendEvent(uint16_t code, int32_t parameter) {
    const std::string text = EncodeShellEvent(code, parameter);
    channel_.send(text);
    log_.record("shell_event_sent", {{"code", static_cast<int>(code)},
                                     {"code_hex", hex16(code)},
                                     {"parameter", parameter},
                                     {"text", QString::fromStdString(text)}});
}

// Tries the partner prefix first, then the echo prefix, and decodes as a shell command only what
// is left, so the first two kinds never satisfy an expect step. matched is only ever set to true
// here; the caller must start it as false.
void ShellPlayer::handle(const std::string& message, int wanted, bool& matched) {
    if (partner_ && message.rfind("P+4D", 0) == 0) {
        partner_(message);
        return;
    }
    if (message.rfind("ECHO:", 0) == 0) {
        channel_.send(message);
        log_.record("csml_echo", {{"length", static_cast<qint64>(message.size())}});
        return;
    }
    const auto command = DecodeShellCommand(message);
    if (!command) {
        // Anything that is no shell command is still recorded: the first 16 bytes, one character
        // per byte in Latin-1, and a hash that identifies the whole message without logging it.
        const QByteArray bytes = QByteArray::fromStdString(message);
        log_.record(
            "csml_message",
            {{"length", static_cast<qint64>(message.size())},
             {"head", QString::fromLatin1(bytes.left(16))},
             {"sha256", QString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}});
        return;
    }
    log_.record("shell_command", {{"type", command->type},
                                  {"type_hex", hex16(command->type)},
                                  {"text", QString::fromLocal8Bit(command->text.c_str())},
                                  {"left", command->left},
                                  {"top", command->top},
                                  {"right", command->right},
                                  {"bottom", command->bottom},
                                  {"base64_length", static_cast<qint64>(message.size())}});
    // A matching command is still answered below, so expecting a type does not change how the
    // shell reacts to it.
    if (wanted >= 0 && command->type == wanted)
        matched = true;
    if (command->type == kCommandStartApplication) {
        ender_.applicationStarted(command->text);
        sendEvent(kEventShellStarted, 0);
    } else if (command->type == kCommandLogOff && !ended_) {
        // The event must go out before endSession(), while the session still stands. With ended_
        // set, a second log-off is recorded above but neither answered nor allowed to end the
        // session again.
        sendEvent(kEventLoggedOff, 0);
        ended_ = true;
        ender_.endSession(EndKind::ErrorInfo, kErrorInfoLogoffByUser);
    }
}

bool ShellPlayer::pump(std::chrono::milliseconds timeout, int wanted) {
    // The deadline is fixed once and each receive gets only the remaining time, so a stream of
    // messages cannot stretch the wait. With wanted at -1 nothing matches and the loop runs until
    // the deadline or an empty receive.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool matched = false;
    while (!matched) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        const auto message =
            channel_.receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (!message)
            break;
        handle(*message, wanted, matched);
    }
    return matched;
}

void ShellPlayer::run(const std::vector<Step>& steps, const std::atomic<bool>& stop) {
    using namespace std::chrono_literals;
    for (const Step& step : steps) {
        if (stop || ended_)
            break;
        // A missing argument takes the fallback, so a step may leave out its trailing values.
        auto arg = [&](size_t i, int64_t fallback = 0) {
            return i < step.args.size() ? ParseNumber(step.args[i], fallback) : fallback;
        };
        if (step.verb == "event") {
            sendEvent(static_cast<uint16_t>(arg(0)), static_cast<int32_t>(arg(1)));
        } else if (step.verb == "send") {
            std::string payload(static_cast<size_t>(arg(0)), '\0');
            // Repeats the alphabet so the content is predictable from the length: 28 bytes are A
            // to Z, then A and B.
            for (size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>('A' + i % 26);
            channel_.send(payload);
            log_.record("csml_sent", {{"length", static_cast<qint64>(payload.size())}});
        } else if (step.verb == "sleep") {
            pump(std::chrono::milliseconds(arg(0)));
        } else if (step.verb == "expect") {
            // "expect 8 2000" waits up to two seconds for a log-off; without the second argument
            // it waits ten. Only commands arriving during this step count, not one already handled
            // in an earlier sleep.
            const bool got = pump(std::chrono::milliseconds(arg(1, 10000)), static_cast<int>(arg(0)));
            log_.record("shell_expect", {{"type", static_cast<int>(arg(0))}, {"arrived", got}});
        } else if (step.verb == "errinfo") {
            ended_ = true;
            ender_.endSession(EndKind::ErrorInfo, static_cast<uint32_t>(arg(0)));
        } else if (step.verb == "close") {
            ended_ = true;
            ender_.endSession(EndKind::Close);
        } else if (step.verb == "drop") {
            ended_ = true;
            ender_.endSession(EndKind::Drop);
        } else if (step.verb == "wait") {
            // Leaves the step loop, so steps after "wait" are not played.
            break;
        } else {
            log_.record(
                "script_error",
                {{"channel", "CSML"}, {"line", step.line}, {"verb", QString::fromStdString(step.verb)}});
        }
    }
    // The shell stays: keep answering the client until the session ends.
    while (!stop && !ended_)
        pump(500ms);
    // What the client sent before it went away (a log-off record right before it closed) is
    // still answered and recorded.
    while (const auto message = channel_.receive(0ms)) {
        // Required by handle() but not read here, since -1 asks for no type.
        bool matched = false;
        handle(*message, -1, matched);
    }
}

} // namespace jem::termsrv
