"""A real SMTP server on 127.0.0.1 for the mail tests (Debian's python3-aiosmtpd).

    smtp_peer.py OUT_DIR --cert CERT --key KEY [--tls starttls|implicit] [--user U --password P]

Listens on a free port and writes it to OUT_DIR/port once it accepts connections. AUTH (PLAIN or
LOGIN) is required and only offered over TLS. Every message received is parsed with Python's e-mail
package and written as OUT_DIR/<n>.json: envelope, the headers decoded, the text body, and each
attachment's file name and type with its bytes saved as OUT_DIR/<n>-<i>.bin. Runs until killed.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        n = self.count
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "headers": {name: str(value) for name, value in message.items()},
            "defects": [type(d).__name__ for d in message.defects],
            "body": "",
            "attachments": [],
        }
        body = message.get_body(preferencelist=("plain",))
        if body is not None:
            record["body"] = body.get_content()
        for i, part in enumerate(message.iter_attachments()):
            path = os.path.join(self.out_dir, f"{n}-{i}.bin")
            with open(path, "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            record["attachments"].append(
                {"filename": part.get_filename(), "content_type": part.get_content_type(), "file": path}
            )
        with open(os.path.join(self.out_dir, f"{n}.eml"), "wb") as f:
            f.write(raw)
        # Written under a temporary name so that a reader never sees half a record.
        target = os.path.join(self.out_dir, f"{n}.json")
        with open(target + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(target + ".tmp", target)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--tls", choices=("starttls", "implicit"), default="starttls")
    parser.add_argument("--user", default="frontdesk@hotel.test")
    parser.add_argument("--password", default="s3cret")
    args = parser.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login == args.user.encode()
            and auth_data.password == args.password.encode()
        )
        return AuthResult(success=ok, handled=False)

    recorder = Recorder(args.out_dir)
    implicit = args.tls == "implicit"

    def factory():
        return SMTP(
            recorder,
            hostname="localhost",
            tls_context=None if implicit else context,
            require_starttls=not implicit,
            auth_required=True,
            # Over implicit TLS the whole connection is encrypted already.
            auth_require_tls=not implicit,
            authenticator=authenticator,
        )

    async def serve():
        server = await asyncio.get_running_loop().create_server(
            factory, "127.0.0.1", 0, ssl=context if implicit else None
        )
        port = server.sockets[0].getsockname()[1]
        port_file = os.path.join(args.out_dir, "port")
        with open(port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(port_file + ".tmp", port_file)
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
