#pragma once

// The mail library's one entry point, loaded at run time by name ("SendEmail").
//
// request points to a request block of 17408 bytes as CMailRequest lays it out. Sends one mail
// with the text and the attachments through the SMTP server on port 25. Returns 1 when the server
// accepted the mail, 0 otherwise (a malformed block, a field holding CR or LF, a refusal or a
// silent server). An attachment that cannot be read whole is left out; the mail still goes, with
// a line at the end of its text naming that file and why it was left out.
//
// Each step waits at most MAILKIT_TIMEOUT seconds (environment; default 60).
extern "C" int SendEmail(const void* request);

using SendEmailFunction = int (*)(const void* request);
