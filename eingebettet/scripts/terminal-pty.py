#!/usr/bin/env python3
# Runs a command on a pseudo-terminal for the server's terminal.
#   terminal-pty.py COLUMNS ROWS -- COMMAND [ARG ...]
# stdin: bytes typed into the terminal; fd 3: lines "COLUMNS ROWS" that resize it;
# stdout: everything the terminal prints. Ends when the command ends or stdin closes.
import errno
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios


def groesse(fd, spalten, zeilen):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', zeilen, spalten, 0, 0))


def main():
    args = sys.argv[1:]
    if len(args) < 4 or args[2] != '--':
        sys.stderr.write('Aufruf: terminal-pty.py SPALTEN ZEILEN -- BEFEHL [ARG ...]\n')
        return 2
    spalten, zeilen, befehl = int(args[0]), int(args[1]), args[3:]
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(befehl[0], befehl)
        except OSError as e:
            sys.stderr.write('%s: %s\n' % (befehl[0], e.strerror))
        os._exit(127)
    groesse(master, spalten, zeilen)

    def ende(*_):
        try:
            os.killpg(pid, signal.SIGHUP)
        except OSError:
            pass
        os._exit(0)

    signal.signal(signal.SIGTERM, ende)
    signal.signal(signal.SIGHUP, ende)
    fcntl.fcntl(master, fcntl.F_SETFL, fcntl.fcntl(master, fcntl.F_GETFL) | os.O_NONBLOCK)
    try:
        steuer = os.fdopen(3, 'rb', buffering=0)
    except OSError:
        steuer = None
    steuerrest = b''
    eingabe = bytearray()  # typed bytes the terminal has not taken yet
    eingabe_offen = True
    while True:
        lesen = [master]
        if eingabe_offen:
            lesen.append(0)
        if steuer is not None:
            lesen.append(steuer)
        schreiben = [master] if eingabe else []
        try:
            r, w, _ = select.select(lesen, schreiben, [])
        except InterruptedError:
            continue
        if master in w:
            try:
                n = os.write(master, eingabe)
                del eingabe[:n]
            except BlockingIOError:
                pass
            except OSError:
                break
        if 0 in r:
            daten = os.read(0, 65536)
            if not daten:
                ende()
            eingabe += daten
        if steuer is not None and steuer in r:
            daten = steuer.read(4096)
            if not daten:
                steuer = None
            else:
                steuerrest += daten
                while b'\n' in steuerrest:
                    zeile, steuerrest = steuerrest.split(b'\n', 1)
                    teile = zeile.split()
                    if len(teile) == 2 and teile[0].isdigit() and teile[1].isdigit():
                        groesse(master, int(teile[0]), int(teile[1]))
        if master in r:
            try:
                daten = os.read(master, 65536)
            except BlockingIOError:
                continue
            except OSError as e:
                if e.errno == errno.EIO:
                    break  # the command and everything on the terminal has ended
                raise
            if not daten:
                break
            ansicht = memoryview(daten)
            while ansicht:
                ansicht = ansicht[os.write(1, ansicht):]
    try:
        _, st = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(st) if st else 0
    except ChildProcessError:
        return 0


if __name__ == '__main__':
    sys.exit(main())
