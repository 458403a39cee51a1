#pragma once
// A business page logs the agent in through the login window (messages 1702 and 1703): what the page's
// text asks the window to do. Pure, so that the forms a page may send are tested without a window.

#include <string>

struct PageLogin {
    enum Outcome {
        Empty,      // no text: the page gets 1, nothing changes
        NoToken,    // a token login before the page obtained a token: 1, nothing changes
        NoDefault,  // an account alone, and the deployment has no page-login password: the agent is told
        NoMatch,    // a token login whose token is not the one issued: no login
        Login,      // the login button is pressed
    };
    Outcome outcome = Empty;
    bool fill = false;   // the account and password edits take these before the press
    bool set_type = false;  // the login type becomes login_type
    int login_type = 0;  // 1 bound phone
    std::string account, password;

    // What the page hears: 1 for an empty text or a missing token, else 0.
    int Result() const { return outcome == Empty || outcome == NoToken ? 1 : 0; }
};

// "account", "account|password" or "account|password|1" (the third field "1": a bound phone); more
// fields press the button without filling the edits. default_password is the deployment's setting;
// an account alone does not log in without it.
PageLogin ParseWebLogin(const std::string& text, const std::string& default_password);

// Base64 of the scrambled "account|password|token"; token is the one the page was given (empty: none).
PageLogin ParseWebLoginS(const std::string& coded, const std::string& token);
