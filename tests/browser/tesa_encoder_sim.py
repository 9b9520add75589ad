#!/usr/bin/env python3
"""A TESA card encoder on a pseudo-terminal, for the browser tests.

Prints the slave side's path on its first line of output; the server opens that path as its serial
device. Every request frame is answered as the encoder would: a card request (CN, CC, CA) and a
check-out card (CO) are echoed and the card is kept in the slot; a card read (LT) gives back the last
guest card written, or a blank card before any. A reply code written to the file given by --fail
(such as EP) answers the next request instead, once. Each request is appended to the log file as one JSON
line: the frame's bytes in hex and the line's termios flags as the server left them.

The simulator ends when its standard input closes (the test that started it has gone) or on SIGTERM.

    python3 tesa_encoder_sim.py --log requests.jsonl [--fail next-error.txt]
"""
import argparse
import json
import os
import select
import sys
import termios
import time
import tty

STX, SEP, ETX, CR = b'\x02', b'\xb3', b'\x03', b'\r'
BAUDS = {getattr(termios, f'B{n}'): n for n in (1200, 2400, 4800, 9600, 19200, 38400)}


def frame(*fields):
    return STX + SEP + b''.join(f + SEP for f in fields) + ETX + CR


class Encoder:
    def __init__(self):
        self.card = None  # the fields of the last guest card written

    def answer(self, request):
        fields = request.split(SEP)
        # STX, the command, ..., ETX CR
        command = fields[1] if len(fields) > 2 else b''
        if command == b'LT':
            if self.card is None:
                return frame(b'LT', b'x', b'LD')
            return frame(b'LT', b'x', *self.card)
        if command[:2] in (b'CN', b'CC', b'CA') and len(fields) >= 15:
            rooms = fields[4:8]
            granted = fields[8].strip()
            end = fields[11]
            if command[:2] == b'CA':
                copy = b'A'
            elif command[:2] == b'CC':
                copy = command[2:] or b'0'
            else:
                copy = b'0'
            start = time.strftime('%H%d%m%y').encode()
            self.card = [*rooms, b'CI', copy, granted, start, end, b'FRONT DESK']
            return frame(command)
        if command == b'CO' and len(fields) >= 5:
            return frame(b'CO')
        return frame(b'ES')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--log', required=True)
    parser.add_argument('--fail')
    args = parser.parse_args()

    master, slave = os.openpty()
    # The slave stays open here too: the master then never reads end of line between the server's
    # exchanges, and its termios shows what the server set.
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)

    encoder = Encoder()
    pending = b''
    stdin = sys.stdin.fileno()
    while True:
        ready, _, _ = select.select([master, stdin], [], [])
        if stdin in ready and not os.read(stdin, 4096):
            return
        if master not in ready:
            continue
        pending += os.read(master, 4096)
        while ETX + CR in pending:
            end = pending.index(ETX + CR) + 2
            request, pending = pending[:end], pending[end:]
            # Leftovers before a frame's STX (a line being opened) are not part of it.
            if STX in request:
                request = request[request.index(STX):]
            iflag, _, cflag, _, _, ospeed, _ = termios.tcgetattr(slave)
            with open(args.log, 'a', encoding='ascii') as log:
                log.write(json.dumps({
                    'hex': request.hex(),
                    'ixon': bool(iflag & termios.IXON),
                    'ixoff': bool(iflag & termios.IXOFF),
                    'crtscts': bool(cflag & termios.CRTSCTS),
                    'baud': BAUDS.get(ospeed, 0),
                }) + '\n')
            if args.fail and os.path.exists(args.fail):
                # A failed request leaves the card in the slot as it was.
                with open(args.fail, 'rb') as f:
                    answer = frame(f.read().strip())
                os.remove(args.fail)
            else:
                answer = encoder.answer(request)
            os.write(master, answer)


if __name__ == '__main__':
    main()
