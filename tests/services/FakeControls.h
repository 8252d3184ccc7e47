#pragma once

#include "PrintControl.h"
#include "SigningControl.h"

#include <memory>
#include <string>
#include <vector>

namespace jem::test {

// What the fake controls were asked to do, shared by every instance a test lets the
// library create.
struct ControlLog {
    std::vector<std::string> calls;
    int created = 0;
};

class FakePrintControl : public PrintControl {
public:
    explicit FakePrintControl(ControlLog& log) : log_(log) { ++log_.created; }
    bool setJob(const std::string& document, const std::string& queue, int copies,
                const std::string& title) override {
        log_.calls.push_back("job " + document + "," + queue + "," + std::to_string(copies) + "," + title);
        return true;
    }
    bool print() override {
        log_.calls.push_back("print");
        return true;
    }

private:
    ControlLog& log_;
};

// A key that opens with one PIN and signs by reversing the text.
class FakeSigningControl : public SigningControl {
public:
    FakeSigningControl(ControlLog& log, std::u16string pin) : log_(log), pin_(std::move(pin)) {
        ++log_.created;
    }
    void openKey(const std::u16string& pin) override {
        log_.calls.push_back("open");
        error_ = pin == pin_ ? 0 : 0xA0;
    }
    void endKeyOperation() override { log_.calls.push_back("end"); }
    std::u16string signText(const std::u16string& text) override {
        log_.calls.push_back("sign");
        error_ = 0;
        return std::u16string(text.rbegin(), text.rend());
    }
    std::u16string readCertificate(const std::u16string&) override {
        log_.calls.push_back("cert");
        error_ = 0;
        return u"MIIC";
    }
    std::u16string readIdentifier(const std::u16string& certificate) override {
        log_.calls.push_back("id");
        error_ = 0;
        return u"ID-" + certificate;
    }
    long errorCode() const override { return error_; }
    bool pinTriesLow() override { return triesLow; }

    bool triesLow = false;

private:
    ControlLog& log_;
    std::u16string pin_;
    long error_ = 0;
};

} // namespace jem::test
