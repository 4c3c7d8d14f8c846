"""Replays raw HTTP requests for the MCP endpoint tests: what no MCP SDK sends (malformed JSON,
oversized bodies, odd headers, a stalled request).

One request a line on stdin, as a JSON object:
  port     the server's port on 127.0.0.1 (required)
  method   default "POST"; path default "/mcp"
  host     the Host header, default "127.0.0.1:PORT"; null sends none
  origin, auth   the Origin and Authorization headers, sent when given
  body     the body text; pad adds that many blanks after it
  raw      bytes to send as they are instead of a request; the answer then tells whether the
           server closed the connection within `guard` seconds (default 10) and what it sent
One answer a line on stdout: {"status", "headers" (lower-case names), "body"} or
{"closed", "answer"}.
Every request goes on a connection of its own.
"""
import json
import socket
import sys


def read_response(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    if not lines[0]:
        return {"status": 0, "headers": {}, "body": ""}
    status = int(lines[0].split(" ")[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return {"status": status, "headers": headers, "body": rest[:length].decode("utf-8", "replace")}


def replay(req):
    port = req["port"]
    sock = socket.create_connection(("127.0.0.1", port))
    try:
        if "raw" in req:
            sock.sendall(req["raw"].encode("latin-1"))
            sock.settimeout(req.get("guard", 10))
            answer = b""
            try:
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        return {"closed": True, "answer": answer.decode("latin-1")}
                    answer += chunk
            except socket.timeout:
                return {"closed": False, "answer": answer.decode("latin-1")}
            except ConnectionResetError:
                return {"closed": True, "answer": answer.decode("latin-1")}
        method = req.get("method", "POST")
        body = req.get("body", "").encode("utf-8") + b" " * req.get("pad", 0)
        lines = ["%s %s HTTP/1.1" % (method, req.get("path", "/mcp"))]
        host = req.get("host", "127.0.0.1:%d" % port)
        if host is not None:
            lines.append("Host: " + host)
        if "origin" in req:
            lines.append("Origin: " + req["origin"])
        if "auth" in req:
            lines.append("Authorization: " + req["auth"])
        if body or method == "POST":
            lines.append("Content-Type: application/json")
            lines.append("Content-Length: %d" % len(body))
        lines.append("Connection: close")
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        return read_response(sock)
    finally:
        sock.close()


for line in sys.stdin:
    if line.strip():
        print(json.dumps(replay(json.loads(line))), flush=True)
