# A loopback server for check-with-mozc.sh: every address but /done waits 3 seconds and then
# redirects to /done, which answers 200. Prints its port.
import http.server, socketserver, sys, time

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/done":
            time.sleep(3)
            self.send_response(302)
            self.send_header("Location", "/done")
        else:
            self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass

with socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
