// Set Proxy, Cancel Proxy, the SSL check box and the overwrite check box.

#include <QAccessible>

#include "window_fixture.h"

namespace app_test {
namespace {

using pixhoard::ProxySettings;

// Compares only host, port, user and password.
bool same(const ProxySettings& a, const ProxySettings& b) {
  return a.host == b.host && a.port == b.port &&
         a.user == b.user && a.password == b.password;
}

class ProxyTest : public WindowTest {
 protected:
  // Fills the four edits and clicks Set Proxy, as a user would.
  void set_proxy(const char* host, const char* port, const char* user, const char* password) {
    ui().edt_proxy_host->setText(QString::fromUtf8(host));
    ui().edt_proxy_port->setText(QString::fromUtf8(port));
    ui().edt_proxy_user->setText(QString::fromUtf8(user));
    ui().edt_proxy_password->setText(QString::fromUtf8(password));
    ui().btn_setproxy->click();
  }
};

TEST_F(ProxyTest, SetProxyStoresAllFourWithoutAMessage) {
  make_window();
  set_proxy("proxy.invalid", "8080", "proxy user", "pa:ss");
  // The port text "8080" becomes the integer 8080, and a password with a colon is kept whole; no
  // dialog is shown.
  EXPECT_TRUE(same(probe().http_client().proxy_settings(), {"proxy.invalid", 8080, "proxy user", "pa:ss"}));
  EXPECT_TRUE(modal.calls.empty());
}

// Any integer is a port, unchecked for range, "$1F90" too (hexadecimal); a
// text that is none stops after the host, keeping the port and the user.
TEST_F(ProxyTest, PortTexts) {
  make_window();
  // Each case starts from a valid proxy, first.invalid:3128 with u1/p1, so a failing case shows
  // what it kept.
  const struct {
    const char* port;
    int stored;          // the port in force afterwards
    const char* error;   // nullptr: none
  } cases[] = {
      {"8080", 8080, nullptr},
      {"0", 0, nullptr},
      {"-1", -1, nullptr},
      {"70000", 70000, nullptr},
      {"$1F90", 8080, nullptr},
      {"abc", 3128, "'abc' is not a valid integer value"},
      {"", 3128, "'' is not a valid integer value"},
  };
  // "$1F90" is hexadecimal 0x1F90: 1·4096 + 15·256 + 9·16 = 8080. For "abc" or "", the host
  // already reads second.invalid, while the port stays 3128 and the user and password stay u1/p1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    modal.calls.clear();
    set_proxy("first.invalid", "3128", "u1", "p1");
    set_proxy("second.invalid", c.port, "u2", "p2");
    if (c.error == nullptr) {
      EXPECT_TRUE(modal.calls.empty());
      EXPECT_TRUE(same(probe().http_client().proxy_settings(), {"second.invalid", c.stored, "u2", "p2"}));
    } else {
      // A bad port gives exactly one error, and its text quotes the port text as it was typed.
      EXPECT_EQ(modal.texts("error"), std::vector<QString>{QString::fromUtf8(c.error)});
      EXPECT_TRUE(same(probe().http_client().proxy_settings(), {"second.invalid", c.stored, "u1", "p1"}));
    }
  }
}

// Cancel resets the client to an empty host, port 0 and no credentials, but leaves the four edits
// as they were, so Set Proxy can apply them again.
TEST_F(ProxyTest, CancelProxyClearsTheClientButNotTheEdits) {
  make_window();
  set_proxy("proxy.invalid", "3128", "user", "secret");
  ui().btn_clear_proxy->click();
  EXPECT_TRUE(same(probe().http_client().proxy_settings(), {"", 0, "", ""}));
  EXPECT_EQ(ui().edt_proxy_host->text(), QStringLiteral("proxy.invalid"));
  EXPECT_EQ(ui().edt_proxy_port->text(), QStringLiteral("3128"));
  EXPECT_EQ(ui().edt_proxy_user->text(), QStringLiteral("user"));
  EXPECT_EQ(ui().edt_proxy_password->text(), QStringLiteral("secret"));
  EXPECT_TRUE(modal.calls.empty());
}

// With an empty host, the port and credentials are still stored, yet the login's two requests go
// out over https with no proxy-authorization header.
TEST_F(ProxyTest, WithAnEmptyHostRequestsGoStraightToTheServiceWithoutProxyCredentials) {
  pixhoard::fake::FakeService service;
  service.add_account({"someone@example.org", "pw", kApiKey, {}});
  make_window(config_for(service));
  set_proxy("", "3128", "proxy-user", "proxy-pass");
  EXPECT_TRUE(same(probe().http_client().proxy_settings(), {"", 3128, "proxy-user", "proxy-pass"}));
  ui().edit_username->setText(QStringLiteral("someone@example.org"));
  ui().edit_password->setText(QStringLiteral("pw"));
  click_login();
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.scheme, "https");
    EXPECT_EQ(request.header("proxy-authorization"), "");
  }
  EXPECT_TRUE(modal.calls.empty());
}

class SslBoxTest : public WindowTest {
 protected:
  // Both helpers check that the session, the client's transport and port, and the base URL all
  // agree on one endpoint.
  void expect_secure() {
    EXPECT_TRUE(window->session().secure());
    EXPECT_EQ(probe().http_client().transport(), pixhoard::Transport::Tls);
    EXPECT_EQ(probe().http_client().port(), window->config().https_port);
    EXPECT_EQ(window->session().base_url(), window->config().secure_prefix());
  }
  void expect_plain() {
    EXPECT_FALSE(window->session().secure());
    EXPECT_EQ(probe().http_client().transport(), pixhoard::Transport::Plain);
    EXPECT_EQ(probe().http_client().port(), window->config().http_port);
    EXPECT_EQ(window->session().base_url(), window->config().plain_prefix());
  }
};

// A new window starts on the secure endpoint, with this exact base URL.
TEST_F(SslBoxTest, ConstructionLeavesTheSecureEndpoint) {
  make_window();
  expect_secure();
  EXPECT_EQ(window->session().base_url(), "https://127.0.0.1:9/hack/rest/1.1.1/?");
}

// Unticking shows the one warning; ticking again adds no call, so the total stays at one.
TEST_F(SslBoxTest, UntickingWarnsOnceAndTickingAgainSwitchesBackSilently) {
  make_window();
  ui().check_ssl->click();
  EXPECT_FALSE(ui().check_ssl->isChecked());
  expect_plain();
  EXPECT_EQ(modal.texts("message"),
            std::vector<QString>{QStringLiteral("SSL security will not be used. Beware that your "
                                                "password will be transmitted without encryption.")});
  ui().check_ssl->click();
  EXPECT_TRUE(ui().check_ssl->isChecked());
  expect_secure();
  EXPECT_EQ(modal.calls.size(), 1u);
}

// Ticking the overwrite box leaves the secure endpoint; after SSL is unticked and its warning
// cleared, unticking overwrite leaves the plain endpoint and shows nothing.
TEST_F(SslBoxTest, OverwriteChangesNeitherEndpointNorShowsAMessage) {
  make_window();
  ui().check_overwrite->click();
  EXPECT_TRUE(ui().check_overwrite->isChecked());
  expect_secure();
  ui().check_ssl->click();
  modal.calls.clear();
  ui().check_overwrite->click();
  EXPECT_FALSE(ui().check_overwrite->isChecked());
  expect_plain();
  EXPECT_TRUE(modal.calls.empty());
}

// An assistive technology toggles the box without a click: the endpoint
// follows all the same, with the same one warning.
TEST_F(SslBoxTest, TheAccessibilityBusTogglesTheBoxLikeAClick) {
  // The window is shown active before the accessible toggle, and the change is awaited with
  // wait_until rather than checked at once.
  make_window();
  show_active();
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(ui().check_ssl);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->actionInterface(), nullptr);
  ASSERT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_TRUE(wait_until([&] { return !ui().check_ssl->isChecked(); }));
  expect_plain();
  EXPECT_EQ(modal.texts("message").size(), 1u);
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_TRUE(wait_until([&] { return ui().check_ssl->isChecked(); }));
  expect_secure();
  EXPECT_EQ(modal.calls.size(), 1u);
}

// A space key press on the focused box unticks it just as a click does: plain endpoint, one
// message.
TEST_F(SslBoxTest, TheSpaceBarTogglesTheBoxLikeAClick) {
  make_window();
  show_active();
  ui().check_ssl->setFocus();
  QTest::keyClick(ui().check_ssl, Qt::Key_Space);
  EXPECT_FALSE(ui().check_ssl->isChecked());
  expect_plain();
  EXPECT_EQ(modal.texts("message").size(), 1u);
}

}  // namespace
}  // namespace app_test
