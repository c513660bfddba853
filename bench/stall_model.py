#!/usr/bin/env python3
"""A chat-completions endpoint that never answers: accepts connections, reads
what arrives and holds them open until it is killed. Used to keep
conversions waiting on "the model" during load runs.

Usage: stall_model.py PORT
"""
import socket
import sys
import threading


def hold(conn):
    with conn:
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass


def main():
    port = int(sys.argv[1])
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(256)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=hold, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
