#!/usr/bin/env python3
"""A socket at a D-Bus address that takes every connection and then does not
answer as a bus would. Prints the address once it listens, then serves until
killed.

usage: hostile_bus.py one-line|flood|silent unix:PATH|tcp
  one-line  the handshake's first answer line ("OK <guid>"), then nothing
  flood     answer lines without end, as fast as they are taken
  silent    connections are taken (by the kernel) and never read
"""
import socket
import sys
import threading

mode, where = sys.argv[1], sys.argv[2]
if where == 'tcp':
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    address = f'tcp:host=127.0.0.1,port={server.getsockname()[1]}'
else:
    path = where.removeprefix('unix:')
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    address = f'unix:path={path}'
server.listen(16)
print(address, flush=True)


def treat(client):
    try:
        if mode == 'one-line':
            client.sendall(b'OK 0123456789abcdef0123456789abcdef\r\n')
            threading.Event().wait()
        line = b'DATA 4142434445464748494a4b4c4d4e4f5051525354555657\r\n' * 1024
        while True:
            client.sendall(line)
    except OSError:
        client.close()


while mode != 'silent':
    client, _ = server.accept()
    threading.Thread(target=treat, args=(client,), daemon=True).start()
threading.Event().wait()
