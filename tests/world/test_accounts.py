"""The world's fake Microsoft account services answer the sign-in chain as the launcher walks it, refuse
tokens they did not issue, and play the error scenarios that tests select with "account" rules."""
import base64
import http.client
import json
import re
import shutil
import tempfile
import unittest
import urllib.parse

import accounts
import serverctl
from worldgen import build

APP = "00000000-0000-0000-0000-00000000c11e"


class Client:
    """Plain HTTP calls to the services, through the variables the launcher reads."""

    def __init__(self, url):
        self.env = build.endpoint_env(url)
        self.port = urllib.parse.urlsplit(url).port

    def call(self, method, var, path, body=None, headers=None):
        prefix = urllib.parse.urlsplit(self.env[var]).path
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            c.request(method, prefix + path, body=body, headers=headers or {})
            r = c.getresponse()
            data = r.read()
        finally:
            c.close()
        ctype = r.getheader("Content-Type") or ""
        return r.status, json.loads(data) if data and ctype.startswith("application/json") else data

    def form(self, path, **members):
        return self.call("POST", "QLS_MSA_LOGIN_URL", "/consumers/oauth2/v2.0/" + path,
                         urllib.parse.urlencode(members),
                         {"Content-Type": "application/x-www-form-urlencoded"})

    def json(self, var, path, obj):
        return self.call("POST", var, path, json.dumps(obj, separators=(",", ":"), sort_keys=True),
                         {"Content-Type": "application/json"})

    # One step each, with the bodies the launcher sends.
    def device_code(self, client_id=APP):
        return self.form("devicecode", client_id=client_id, scope="XboxLive.signin offline_access")

    def poll(self, device_code, client_id=APP):
        return self.form("token", grant_type="urn:ietf:params:oauth:grant-type:device_code",
                         client_id=client_id, device_code=device_code)

    def refresh(self, refresh_token, client_id=APP, **extra):
        return self.form("token", grant_type="refresh_token", client_id=client_id,
                         scope="XboxLive.signin offline_access", refresh_token=refresh_token, **extra)

    def xbl(self, ms_token):
        return self.json("QLS_XBL_USER_URL", "/user/authenticate", {
            "Properties": {"AuthMethod": "RPS", "RpsTicket": "d=" + ms_token, "SiteName": "127.0.0.1"},
            "RelyingParty": "http://auth.xboxlive.com", "TokenType": "JWT"})

    def xsts(self, user_token):
        return self.json("QLS_XSTS_URL", "/xsts/authorize", {
            "Properties": {"SandboxId": "RETAIL", "UserTokens": [user_token]},
            "RelyingParty": "rp://api.minecraftservices.com/", "TokenType": "JWT"})

    def login(self, user_hash, xsts_token):
        return self.json("QLS_GAME_SERVICES_URL", "/authentication/login_with_xbox",
                         {"identityToken": f"XBL3.0 x={user_hash};{xsts_token}"})

    def profile(self, game_token):
        return self.call("GET", "QLS_GAME_SERVICES_URL", "/minecraft/profile",
                         headers={"Authorization": "Bearer " + game_token})

    def device_tokens(self):
        """A device-code sign-in up to the token reply."""
        status, flow = self.device_code()
        assert status == 200, flow
        while True:
            status, reply = self.poll(flow["device_code"])
            if status != 400 or reply["error"] != "authorization_pending":
                assert status == 200, reply
                return reply

    def game_token(self, ms_token):
        _, user = self.xbl(ms_token)
        _, xsts = self.xsts(user["Token"])
        _, login = self.login(xsts["DisplayClaims"]["xui"][0]["uhs"], xsts["Token"])
        return login["access_token"]


def payload(token):
    part = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(part + "=" * (-len(part) % 4)))


class Accounts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qls-world-accounts-")
        cls.srv = serverctl.start(cls.root)
        cls.c = Client(cls.srv.url)

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.srv.reset()
        self.srv.clear_log()

    def assertOAuthError(self, answer, code):
        status, body = answer
        self.assertEqual(status, 400, body)
        self.assertEqual(body["error"], code)
        for member in ("error_description", "trace_id", "correlation_id"):
            self.assertIsInstance(body[member], str)

    def chain(self):
        """The whole sign-in; returns every reply."""
        c = self.c
        out = {}
        status, out["device"] = c.device_code()
        self.assertEqual(status, 200)
        out["polls"] = []
        while True:
            status, reply = c.poll(out["device"]["device_code"])
            out["polls"].append((status, reply))
            if status == 200 or reply.get("error") != "authorization_pending":
                break
        out["token"] = reply
        status, out["user"] = c.xbl(reply["access_token"])
        self.assertEqual(status, 200)
        status, out["xsts"] = c.xsts(out["user"]["Token"])
        self.assertEqual(status, 200)
        status, out["login"] = c.login(out["xsts"]["DisplayClaims"]["xui"][0]["uhs"], out["xsts"]["Token"])
        self.assertEqual(status, 200)
        status, out["profile"] = c.profile(out["login"]["access_token"])
        self.assertEqual(status, 200)
        return out

    def test_the_whole_sign_in_chain_answers_as_the_launcher_reads_it(self):
        out = self.chain()
        device = out["device"]
        self.assertEqual(sorted(device), sorted(["device_code", "user_code", "verification_uri", "expires_in",
                                                 "interval", "message"]))
        self.assertEqual(device["interval"], 0)
        self.assertTrue(device["verification_uri"].startswith(self.srv.url + "/"))
        self.assertIn(device["user_code"], device["message"])
        self.assertIn(device["verification_uri"], device["message"])
        self.assertEqual([s for s, _ in out["polls"]], [400, 200])
        self.assertEqual(out["polls"][0][1]["error"], "authorization_pending")
        token = out["token"]
        self.assertEqual((token["token_type"], token["scope"]), ("Bearer", "XboxLive.signin"))
        self.assertIsInstance(token["expires_in"], int)
        for reply in (out["user"], out["xsts"]):
            self.assertEqual(sorted(reply), ["DisplayClaims", "IssueInstant", "NotAfter", "Token"])
            self.assertEqual(reply["DisplayClaims"]["xui"], [{"uhs": accounts.USER_HASH}])
        login = out["login"]
        self.assertEqual(login["token_type"], "Bearer")
        self.assertIsInstance(login["expires_in"], int)
        self.assertIsInstance(login["username"], str)
        # The game token is three parts whose middle one is unpadded URL-safe base64 of a JSON payload.
        parts = login["access_token"].split(".")
        self.assertEqual(len(parts), 3)
        self.assertRegex(parts[1], r"^[A-Za-z0-9_-]+$")
        self.assertEqual(payload(login["access_token"])["xuid"], accounts.XUID)
        profile = out["profile"]
        self.assertRegex(profile["id"], r"^[0-9a-f]{32}$")
        self.assertEqual((profile["id"], profile["name"]), (accounts.PLAYER_UUID, accounts.PLAYER_NAME))
        records = self.srv.log_records()
        self.assertEqual([r["path"] for r in records], [
            "/msa-login/consumers/oauth2/v2.0/devicecode", "/msa-login/consumers/oauth2/v2.0/token",
            "/msa-login/consumers/oauth2/v2.0/token", "/xbl-user/user/authenticate", "/xsts/xsts/authorize",
            "/game-services/authentication/login_with_xbox", "/game-services/minecraft/profile"])
        self.assertEqual([r["status"] for r in records], [200, 400, 200, 200, 200, 200, 200])

    def test_tokens_and_ids_are_the_same_on_every_run(self):
        first = self.chain()
        self.srv.reset()
        self.assertEqual(self.chain(), first)

    def test_the_refresh_grant_gives_tokens_that_sign_in_again(self):
        tokens = self.c.device_tokens()
        status, fresh = self.c.refresh(tokens["refresh_token"])
        self.assertEqual(status, 200, fresh)
        self.assertEqual((fresh["token_type"], fresh["scope"]), ("Bearer", "XboxLive.signin"))
        self.assertNotEqual(fresh["refresh_token"], tokens["refresh_token"])
        game = self.c.game_token(fresh["access_token"])
        self.assertEqual(self.c.profile(game)[0], 200)
        # Tokens are checked by their signature alone: a reset (or a new server) still takes them.
        self.srv.reset()
        self.assertEqual(self.c.refresh(tokens["refresh_token"])[0], 200)
        self.assertEqual(self.c.profile(game)[0], 200)

    def test_the_refresh_grant_refuses_what_the_platform_would(self):
        refresh = self.c.device_tokens()["refresh_token"]
        cases = [
            ("another client", dict(refresh_token=refresh, client_id="other"), "invalid_grant"),
            ("made-up token", dict(refresh_token=refresh[:-2] + "AA"), "invalid_grant"),
            ("access token", dict(refresh_token=self.c.device_tokens()["access_token"]), "invalid_grant"),
            ("client secret", dict(refresh_token=refresh, client_secret="s"), "invalid_client"),
        ]
        for name, args, code in cases:
            with self.subTest(name):
                self.assertOAuthError(self.c.refresh(**args), code)
        self.assertOAuthError(self.c.form("token", grant_type="refresh_token", client_id=APP, scope="openid",
                                          refresh_token=refresh), "invalid_scope")

    def test_a_device_code_answers_pending_the_chosen_number_of_times_then_once_tokens(self):
        self.srv.faults({"account": "wait 3"})
        status, flow = self.c.device_code()
        self.assertEqual(status, 200)
        code = flow["device_code"]
        for _ in range(3):
            self.assertOAuthError(self.c.poll(code), "authorization_pending")
        self.assertEqual(self.c.poll(code)[0], 200)
        self.assertOAuthError(self.c.poll(code), "invalid_grant")  # redeemed
        self.assertOAuthError(self.c.poll("nonsense"), "invalid_grant")
        _, other = self.c.device_code()
        self.assertOAuthError(self.c.poll(other["device_code"], client_id="other"), "invalid_grant")

    def test_the_interval_is_chosen_by_a_rule(self):
        self.srv.faults({"account": "interval 2", "times": 1})
        self.assertEqual(self.c.device_code()[1]["interval"], 2)
        self.assertEqual(self.c.device_code()[1]["interval"], 0)

    def test_token_scenarios_answer_their_oauth_error(self):
        cases = [("pending", "authorization_pending"), ("declined", "authorization_declined"),
                 ("expired", "expired_token"), ("slow_down", "slow_down"), ("revoked", "invalid_grant"),
                 ("oauth temporarily_unavailable", "temporarily_unavailable")]
        for scenario, code in cases:
            with self.subTest(scenario):
                self.srv.reset()
                self.srv.faults({"account": scenario, "times": 2})
                _, flow = self.c.device_code()  # the rule is not spent on the device-code request
                self.assertOAuthError(self.c.poll(flow["device_code"]), code)
                self.assertOAuthError(self.c.poll(flow["device_code"]), code)
                # Past its times the flow goes on; the code's own pending poll was spent meanwhile.
                self.assertEqual(self.c.poll(flow["device_code"])[0], 200)

    def test_a_scenario_also_answers_a_refresh(self):
        refresh = self.c.device_tokens()["refresh_token"]
        self.srv.faults({"account": "revoked", "times": 1})
        self.assertOAuthError(self.c.refresh(refresh), "invalid_grant")
        self.assertEqual(self.c.refresh(refresh)[0], 200)

    def test_xsts_error_scenarios(self):
        ms_token = self.c.device_tokens()["access_token"]
        _, user = self.c.xbl(ms_token)
        for scenario, xerr, message in [
                ("xsts 2148916233", 2148916233, accounts.XERR_MESSAGES[2148916233]),
                ("xsts 2148916238 Ask a parent.", 2148916238, "Ask a parent."),
                ("xsts 2148916999", 2148916999, "")]:
            with self.subTest(scenario):
                self.srv.faults({"account": scenario, "times": 1})
                status, body = self.c.xsts(user["Token"])
                self.assertEqual(status, 401)
                self.assertEqual(sorted(body), ["Identity", "Message", "Redirect", "XErr"])
                self.assertEqual((body["XErr"], body["Message"]), (xerr, message))
                self.assertIsInstance(body["Redirect"], str)
        self.srv.faults({"account": "claims", "times": 1})
        status, body = self.c.xsts(user["Token"])
        self.assertEqual(status, 200)
        self.assertNotEqual(body["DisplayClaims"]["xui"][0]["uhs"], user["DisplayClaims"]["xui"][0]["uhs"])
        self.assertEqual(self.c.xsts(user["Token"])[0], 200)

    def test_profile_scenarios(self):
        game = self.c.game_token(self.c.device_tokens()["access_token"])
        for scenario, status, name in [("no profile", 404, None), ("outdated", 401, None),
                                       ("rename Renamed_1", 200, "Renamed_1")]:
            with self.subTest(scenario):
                self.srv.faults({"account": scenario, "times": 1})
                got, body = self.c.profile(game)
                self.assertEqual(got, status)
                if name:
                    self.assertEqual(body["name"], name)
                self.assertEqual(self.c.profile(game), (200, {"id": accounts.PLAYER_UUID,
                                                              "name": accounts.PLAYER_NAME,
                                                              "skins": [], "capes": []}))

    def test_each_step_refuses_a_token_the_step_before_did_not_issue(self):
        tokens = self.c.device_tokens()
        ms = tokens["access_token"]
        _, user = self.c.xbl(ms)
        _, xsts = self.c.xsts(user["Token"])
        _, login = self.c.login(accounts.USER_HASH, xsts["Token"])
        forged = accounts.make_token("msa", {"n": 1})[:-1] + "x"
        cases = [
            ("xbl: forged ticket", lambda: self.c.xbl(forged), 400),
            ("xbl: refresh token as ticket", lambda: self.c.xbl(tokens["refresh_token"]), 400),
            ("xsts: Microsoft token as user token", lambda: self.c.xsts(ms), 400),
            ("login: user token as XSTS token", lambda: self.c.login(accounts.USER_HASH, user["Token"]), 401),
            ("login: another user hash", lambda: self.c.login("123", xsts["Token"]), 401),
            ("login: no user hash", lambda: self.c.json("QLS_GAME_SERVICES_URL", "/authentication/login_with_xbox",
                                                        {"identityToken": xsts["Token"]}), 400),
            ("profile: XSTS token", lambda: self.c.profile(xsts["Token"]), 401),
            ("profile: no Authorization", lambda: self.c.call("GET", "QLS_GAME_SERVICES_URL",
                                                              "/minecraft/profile"), 401),
        ]
        for name, call, status in cases:
            with self.subTest(name):
                self.assertEqual(call()[0], status)
        self.assertEqual(self.c.profile(login["access_token"])[0], 200)

    def test_malformed_requests_are_refused(self):
        c = self.c
        ms = c.device_tokens()["access_token"]
        xbl = {"Properties": {"AuthMethod": "RPS", "RpsTicket": "d=" + ms, "SiteName": "127.0.0.1"},
               "RelyingParty": "http://auth.xboxlive.com", "TokenType": "JWT"}
        cases = [
            ("devicecode: scope", lambda: c.form("devicecode", client_id=APP, scope="XboxLive.signin"), 400),
            ("devicecode: no client", lambda: c.form("devicecode", scope="XboxLive.signin offline_access"), 400),
            ("devicecode: JSON body", lambda: c.call("POST", "QLS_MSA_LOGIN_URL",
                                                     "/consumers/oauth2/v2.0/devicecode",
                                                     json.dumps({"client_id": APP}),
                                                     {"Content-Type": "application/json"}), 400),
            ("devicecode: member twice", lambda: c.call("POST", "QLS_MSA_LOGIN_URL",
                                                        "/consumers/oauth2/v2.0/devicecode",
                                                        "client_id=a&client_id=b&scope=XboxLive.signin+offline_access",
                                                        {"Content-Type": "application/x-www-form-urlencoded"}), 400),
            ("token: grant type", lambda: c.form("token", grant_type="password", client_id=APP), 400),
            ("token: GET", lambda: c.call("GET", "QLS_MSA_LOGIN_URL", "/consumers/oauth2/v2.0/token"), 405),
            ("profile: POST", lambda: c.call("POST", "QLS_GAME_SERVICES_URL", "/minecraft/profile", "{}"), 405),
            ("xbl: form body", lambda: c.call("POST", "QLS_XBL_USER_URL", "/user/authenticate", json.dumps(xbl),
                                              {"Content-Type": "application/x-www-form-urlencoded"}), 400),
            ("xbl: auth method", lambda: c.json("QLS_XBL_USER_URL", "/user/authenticate",
                                                {**xbl, "Properties": {**xbl["Properties"], "AuthMethod": "X"}}), 400),
            ("xbl: relying party with a path", lambda: c.json("QLS_XBL_USER_URL", "/user/authenticate",
                                                              {**xbl, "RelyingParty": "http://a/b"}), 400),
            ("xbl: no site name", lambda: c.json("QLS_XBL_USER_URL", "/user/authenticate",
                                                 {**xbl, "Properties": {"AuthMethod": "RPS",
                                                                        "RpsTicket": "d=" + ms}}), 400),
            ("xbl: token type", lambda: c.json("QLS_XBL_USER_URL", "/user/authenticate",
                                               {**xbl, "TokenType": "jwt"}), 400),
        ]
        _, user = c.xbl(ms)
        xsts = {"Properties": {"SandboxId": "RETAIL", "UserTokens": [user["Token"]]},
                "RelyingParty": "rp://api.minecraftservices.com/", "TokenType": "JWT"}
        for name, changed in [("sandbox", {"Properties": {"SandboxId": "X", "UserTokens": [user["Token"]]}}),
                              ("two user tokens", {"Properties": {"SandboxId": "RETAIL",
                                                                  "UserTokens": [user["Token"]] * 2}}),
                              ("relying party", {"RelyingParty": "rp://api.minecraftservices.com"})]:
            cases.append(("xsts: " + name,
                          lambda changed=changed: c.json("QLS_XSTS_URL", "/xsts/authorize", {**xsts, **changed}), 400))
        for name, call, status in cases:
            with self.subTest(name):
                self.assertEqual(call()[0], status)
        self.assertEqual(c.json("QLS_XSTS_URL", "/xsts/authorize", xsts)[0], 200)

    def test_account_rules_match_only_their_own_endpoint_and_faults_replace_the_answer(self):
        declined, = self.srv.faults({"account": "declined", "times": 1})
        status, flow = self.c.device_code()
        self.assertEqual(status, 200)
        self.assertOAuthError(self.c.poll(flow["device_code"]), "authorization_declined")
        self.srv.faults({"path": "/msa-login/consumers/oauth2/v2.0/token", "status": 500, "times": 1},
                        {"account": "bogus", "times": 1})
        self.assertEqual(self.c.poll(flow["device_code"])[0], 500)
        status, body = self.c.device_code()
        self.assertEqual(status, 500)
        self.assertIn(b"bogus", body)
        self.assertEqual(self.c.poll(flow["device_code"])[0], 200)
        records = self.srv.log_records()
        self.assertEqual([r["fault"] for r in records], [None, declined, declined + 1, declined + 2, None])
        self.srv.faults({"account": "wait x", "times": 1})
        self.assertEqual(self.c.device_code()[0], 500)

    def test_the_world_variables_lead_to_the_services(self):
        env = build.endpoint_env("http://127.0.0.1:1")
        served = {urllib.parse.urlsplit(env[var]).path + rest for var, rest in [
            ("QLS_MSA_LOGIN_URL", "/consumers/oauth2/v2.0/devicecode"),
            ("QLS_MSA_LOGIN_URL", "/consumers/oauth2/v2.0/token"),
            ("QLS_XBL_USER_URL", "/user/authenticate"), ("QLS_XSTS_URL", "/xsts/authorize"),
            ("QLS_GAME_SERVICES_URL", "/authentication/login_with_xbox"),
            ("QLS_GAME_SERVICES_URL", "/minecraft/profile")]}
        self.assertEqual(served, set(accounts.PATHS))
        self.assertTrue(all(re.fullmatch(r"/[a-z-]+", urllib.parse.urlsplit(env[v]).path)
                            for v in ("QLS_MSA_LOGIN_URL", "QLS_XBL_USER_URL", "QLS_XSTS_URL",
                                      "QLS_GAME_SERVICES_URL")))


if __name__ == "__main__":
    unittest.main()
