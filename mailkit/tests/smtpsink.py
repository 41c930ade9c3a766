#!/usr/bin/python3
"""A real SMTP server for the mail library's tests, on 127.0.0.1 port 25 (run it inside a private
network namespace). Every accepted mail is taken apart into the folder OUT/<n>/:
  envelope      "MAIL FROM" address, then one line per RCPT address
  raw           the message as received (after the dot-stuffing was undone)
  header-<name> each header field's value as sent (To, Cc, Bcc, Subject, Date, ...)
  text          the decoded text part
  att-<i>       the decoded bytes of the i-th attachment, att-<i>.name its file name
OUT/ready appears once the server listens.

Modes: accept (default), multiline (answers MAIL and the end of the data with replies of three
lines), reject-mail (550 to MAIL), reject-data (554 after the data), stall (never answers the end
of the data).
"""
import argparse
import asyncio
import email
import email.policy
import os
import signal
import threading

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, out, mode):
        self.out = out
        self.mode = mode
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.mode == "reject-mail":
            return "550 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        if self.mode == "multiline":
            return "250-Sender noted\r\n250-Size unlimited\r\n250 OK"
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "stall":
            await asyncio.sleep(3600)
        if self.mode == "reject-data":
            return "554 message refused"
        self.count += 1
        folder = os.path.join(self.out, str(self.count))
        os.makedirs(folder + ".part")
        write = lambda name, data: open(os.path.join(folder + ".part", name), "wb").write(data)
        write("envelope", "\n".join([envelope.mail_from] + list(envelope.rcpt_tos)).encode())
        write("raw", envelope.content)
        message = email.message_from_bytes(envelope.content, policy=email.policy.compat32)
        for name in set(message.keys()):
            write("header-" + name, str(message[name]).encode())
        attachments = 0
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename() is not None:
                write("att-%d" % attachments, part.get_payload(decode=True) or b"")
                write("att-%d.name" % attachments, part.get_filename().encode())
                attachments += 1
            else:
                write("text", part.get_payload(decode=True) or b"")
        os.rename(folder + ".part", folder)
        if self.mode == "multiline":
            return "250-Queued\r\n250-As message %d\r\n250 OK" % self.count
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--mode", default="accept")
    parser.add_argument("--port", type=int, default=25)
    args = parser.parse_args()
    controller = Controller(Sink(args.out, args.mode), hostname="127.0.0.1", port=args.port)
    controller.start()
    open(os.path.join(args.out, "ready"), "w").close()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
