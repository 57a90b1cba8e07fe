"""The accounts a measurement runs against: the demo world (tools/cosmos_gateway/demo_world.hpp)
or a large account made for the follow, served by our gateway over HTTPS on loopback, with a
stand-in Azure CLI signed in as a user who may read it; and the environment of each program
started against it."""

import json
import os
import re
import shutil
import socket
import tempfile
import threading
import time
from pathlib import Path

from .base import wait_for
from .processes import Started


class DemoAccount:
    """The demo world, made by our gateway, which then serves the demo account, or the one in
    `data`: its world.env names the answers of a stand-in az signed in as a user who may read the
    account, the role table and the certificates."""

    def __init__(self, work, build_dir, data=None, relayed=False):
        self.work = work
        gateway = build_dir / "tools/cosmos_gateway/cosmos_gateway"
        world_file = work / "world" / "world.env"
        self.gateway = Started([str(gateway), "--demo-world", str(work / "world"), "--port", "0",
                                *(["--data", str(data)] if data else [])], dict(os.environ), work / "gateway.log")
        def written():
            if self.gateway.process.poll() is not None:
                raise RuntimeError(f"the gateway ended:\n{self.gateway.output()}")
            return world_file.exists()
        wait_for(written, 10, "the gateway")
        self.world = dict(line.split("=", 1) for line in world_file.read_text().splitlines() if "=" in line)
        self.answers = Path(self.world["AZ_STUB_DIR"])
        self.relay = None
        self.endpoint = self.world["LARKSPUR_DEMO_ENDPOINT"]
        if relayed:
            # Through the relay, the follow's measurement sees when the gateway's answers end; the
            # stand-in az's account list names the relay's endpoint in place of the gateway's.
            self.relay = Relay(int(re.search(r":(\d+)/?$", self.endpoint).group(1)))
            relayed_endpoint = f"https://127.0.0.1:{self.relay.port}/"
            listing = self.answers / "cosmosdb-list.stdout"
            listing.write_text(listing.read_text().replace(self.endpoint, relayed_endpoint))
            self.endpoint = relayed_endpoint

    def stop(self):
        if self.relay:
            self.relay.stop()
        self.gateway.stop()


class Relay:
    """Passes TCP connections from a loopback port to the gateway's, and notes the wall-clock
    time of the last bytes the gateway sent."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.last_answer = 0.0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target_port))
            # Without it, a short last piece of an answer waits for the ack of the one before,
            # which the program's side delays by some 40 ms: the follow would be timed slower
            # than it is, and the answer's last byte noted before it left.
            for end in (client, upstream):
                end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for source, sink, answers in ((client, upstream, False), (upstream, client, True)):
                threading.Thread(target=self.pipe, args=(source, sink, answers), daemon=True).start()

    def pipe(self, source, sink, answers):
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                sink.sendall(data)
                if answers:
                    self.last_answer = time.time()
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def stop(self):
        self.listener.close()


def program_environment(work, account, name, answers=None):
    """A fresh HOME for every start: no store, no caches, no desktop settings."""
    home = Path(tempfile.mkdtemp(prefix=f"{name}-", dir=work))
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("XDG_") or key == "XDG_RUNTIME_DIR"}
    env.update({
        "HOME": str(home),
        "PATH": f"{account.world['PATH_PREFIX']}:{os.environ['PATH']}",
        "AZ_STUB_DIR": str(answers or account.answers),
        "AZ_STUB_ROLE_TABLE": account.world["AZ_STUB_ROLE_TABLE"],
        "SSL_CERT_FILE": account.world["SSL_CERT_FILE"],
        "LARKSPUR_LOG": "webview=debug",
    })
    return env, home


def driven_environment(work, account, name, answers=None):
    """The environment of a program driven through WebDriver."""
    env, _ = program_environment(work, account, name, answers)
    env["LARKSPUR_AUTOMATION"] = "1"
    # The host's debug lines tell when each batch was ready and given to the web view.
    env["LARKSPUR_LOG"] = "webview=debug"
    return env


def slow_answers(account, seconds):
    """The stand-in az's answers, each of its token runs (the sign-in check's too) taking as long
    as the real CLI's."""
    answers = account.work / "az-slow"
    if not answers.exists():
        shutil.copytree(account.answers, answers)
        (answers / "account-get-access-token.delay").write_text(f"{seconds}\n")
    return answers


def large_account(folder, containers, documents):
    """An account of one database whose `containers` containers each hold `documents` documents
    of the flow "flow-0001" (about 2 KB each, like the trace benchmarks' documents) and one of
    each of 50 other flows, so that the analysis finds the key across them."""
    database = folder / "load"
    database.mkdir(parents=True)
    details = {f"detail{i}": chr(ord("a") + i) * 120 for i in range(12)}
    for container in range(containers):
        def document(flow, index, second):
            return {"id": f"doc-{container}-{flow}-{index}", "correlationId": flow,
                    "step": f"c{container + 1:02d}.step-{index % 7}",
                    "createdAt": f"2024-05-01T{10 + second // 3600:02d}:{second // 60 % 60:02d}:"
                                 f"{second % 60:02d}.{100 + index % 900}Z",
                    "amount": index * 1.25, "details": details, "_ts": 1714564800 + second}
        items = [document("flow-0001", index, container * 7 + index * 13) for index in range(documents)]
        items += [document(f"flow-{other:04d}", other, 30000 + container * 11 + other * 17) for other in range(2, 52)]
        (database / f"c{container + 1:02d}.json").write_text(json.dumps({"documents": items}))
    return folder


def open_account_window(driver):
    """From Welcome: the account chosen, "Connect →", its window's Trace tab; gives back the
    follow's value field."""
    driver.find(".az-status", "Connected")
    welcome = driver.windows()
    driver.click(driver.find(".az-field option", "(nordhem-shop)"))
    driver.click(driver.find(".az-form-actions button", "Connect →"))
    fresh = wait_for(lambda: [handle for handle in driver.windows() if handle not in welcome], 30,
                     "the account window")
    driver.switch_to(fresh[0])
    driver.find(".topbar .scan-state", "sampled", timeout=120)
    driver.click(driver.find(".topbar-tab[title^='Trace']"))
    return driver.find(".follow-panel input[type='text']")
