#!/usr/bin/env python3
"""Time Protocol (RFC 868) test server on a free loopback port, announced as "PORT <n>".
Usage: time_server.py MODE SECONDS
  answer: sends SECONDS as 4 bytes in network order to every client and closes
  stall:  accepts and sends nothing"""
import socket
import struct
import sys
import threading
import time


def serve(conn, mode, seconds):
    with conn:
        if mode == "answer":
            conn.sendall(struct.pack("!I", seconds))
        else:
            time.sleep(60)


def main():
    mode, seconds = sys.argv[1], int(sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode, seconds), daemon=True).start()


if __name__ == "__main__":
    main()
