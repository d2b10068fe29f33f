#pragma once

#include <exception>
#include <utility>
#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// A window of either skin whose creation handler fails: `failure` is thrown in place of
// FormCreate, or after it when `afterGreeting` is set.
template <class Form>
class FailingForm : public Form {
public:
    template <class Application>
    FailingForm(Application& application, std::vector<AnsiString> arguments,
                AnsiString executablePath, std::exception_ptr failure, bool afterGreeting)
        : Form(application, std::move(arguments), std::move(executablePath)),
          failure_(std::move(failure)),
          afterGreeting_(afterGreeting) {}

protected:
    void FormCreate() override {
        if (afterGreeting_) {
            Form::FormCreate();
        }
        std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
    bool afterGreeting_;
};

}  // namespace tarnwick
