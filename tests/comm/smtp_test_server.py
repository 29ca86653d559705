#!/usr/bin/env python3
"""Local SMTP server for the comm tests (aiosmtpd).

  smtp_test_server.py --port P --mode plain|starttls|implicit [--cert C --key K]
                      [--user U --password W] [--reject-data] --out DIR

starttls: STARTTLS offered and required; implicit: TLS from the first byte.
With --user every message needs a successful AUTH. --reject-data answers the
message with 554. Each accepted message is written to DIR/msg-N.eml with its
envelope in DIR/msg-N.env (MAIL FROM, then one RCPT per line). Prints
"READY <port>" once it listens."""
import argparse
import asyncio
import itertools
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, out, reject):
        self.out = out
        self.reject = reject
        self.counter = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        if self.reject:
            return "554 5.6.0 Message refused"
        n = next(self.counter)
        base = os.path.join(self.out, "msg-%d" % n)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n")
            for r in envelope.rcpt_tos:
                f.write(r + "\n")
            tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
            f.write("tls=%d\n" % int(tls))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--reject-data", action="store_true")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    ctx = None
    if a.mode != "plain":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and \
            auth_data.login.decode() == a.user and auth_data.password.decode() == a.password
        return AuthResult(success=ok, handled=False)

    handler = Handler(a.out, a.reject_data)

    def factory():
        kw = dict(hostname="smtp.test", decode_data=False, enable_SMTPUTF8=True)
        if a.mode == "starttls":
            kw.update(tls_context=ctx, require_starttls=True)
        if a.user:
            kw.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=(a.mode != "plain"))
        return SMTP(handler, **kw)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=a.port, ssl=ctx if a.mode == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    print("READY %d" % port, flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
