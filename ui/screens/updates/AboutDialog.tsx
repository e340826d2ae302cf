// About Vantorel, opened from the application menu: the mark, the version, what the program is
// for, support, updates and security, the documents published with each release, the way to
// the licences of everything that ships with it, and the maker.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { translateList } from "../../text";
import { UpdateCheck } from "./UpdateCheck";
import { isAboutRequest, returnFocus, setAboutOpen, setLicencesOpen, useAboutDialogs } from "./dialogs";

type VersionRead = { state: "unread" } | { state: "reading" } | { state: "ready"; version: string } | { state: "failed"; error: string };

export function AboutDialog() {
  const client = useCoreClient();
  const t = useText();
  const open = useAboutDialogs((s) => s.aboutOpen);
  const [version, setVersion] = useState<VersionRead>({ state: "unread" });
  const versionNow = useRef(version);
  versionNow.current = version;

  useEffect(() => client.subscribe("app-menu", (payload) => { if (isAboutRequest(payload)) setAboutOpen(true); }), [client]);

  // Read the first time the dialog is open; a failed read is tried again at the next opening.
  useEffect(() => {
    const state = versionNow.current.state;
    if (!open || state === "reading" || state === "ready") return;
    setVersion({ state: "reading" });
    client.getAppVersion().then((value) => setVersion({ state: "ready", version: value }),
      (error: unknown) => setVersion({ state: "failed", error: errorText(error) }));
  }, [client, open]);

  // A page the program opens in the browser; a refusal (no address configured, no browser) is said here.
  const [linkFailure, setLinkFailure] = useState<string | null>(null);
  const openPage = (target: "releases" | "security" | "website") => {
    setLinkFailure(null);
    client.openExternalLink(target).catch((error: unknown) => setLinkFailure(t("about.linkFailed", { reason: errorText(error) })));
  };

  return (
    <DialogFrame onCloseAutoFocus={returnFocus("about")} open={open} onOpenChange={setAboutOpen} size="sm" title={t("about.title")}
      footerStart={<Button variant="link" onClick={() => openPage("website")}>{t("about.companyWebsite")}</Button>}
      footer={<Button variant="secondary" onClick={() => setAboutOpen(false)}>{t("common.close")}</Button>}>
      <div className="vnt-about">
        <div className="vnt-about-identity">
          <span className="vnt-about-mark" role="img" aria-label={t("about.logoLabel")}>
            <img className="brand-mark-light" src="/brand/vantorel-mark-light.png" alt="" width={40} height={47} />
            <img className="brand-mark-dark" src="/brand/vantorel-mark-dark.png" alt="" width={40} height={47} />
          </span>
          <div>
            <p className="vnt-about-version">
              {t("about.version", { version: version.state === "ready" ? version.version : t("about.versionChecking") })}
            </p>
            {version.state === "failed" && <p className="vnt-about-failed">{version.error}</p>}
          </div>
        </div>
        <p className="vnt-about-description">{t("about.description")}</p>
        <section className="vnt-about-section" aria-labelledby="vnt-about-support">
          <h3 id="vnt-about-support" className="vnt-about-section-title">{t("about.supportTitle")}</h3>
          <p className="vnt-about-section-body vnt-about-selectable">{t("about.supportContact")}</p>
        </section>
        <section className="vnt-about-section" aria-labelledby="vnt-about-updates">
          <h3 id="vnt-about-updates" className="vnt-about-section-title">{t("about.updatesTitle")}</h3>
          <UpdateCheck />
          <p className="vnt-about-section-body">{t("about.updatesBody")}</p>
          <div className="vnt-about-actions">
            <Button size="sm" variant="outline" onClick={() => openPage("releases")}>{t("about.updatesReleases")}</Button>
            <Button size="sm" variant="outline" onClick={() => openPage("security")}>{t("about.updatesSecurity")}</Button>
          </div>
          {linkFailure && <p className="vnt-about-failed" role="alert">{linkFailure}</p>}
        </section>
        <section className="vnt-about-section" aria-labelledby="vnt-about-docs">
          <h3 id="vnt-about-docs" className="vnt-about-section-title">{t("about.docsTitle")}</h3>
          <p className="vnt-about-section-body">{t("about.docsBody")}</p>
          <ul className="vnt-about-docs">{translateList("about.docsItems").map((item) => <li key={item}>{item}</li>)}</ul>
        </section>
        <section className="vnt-about-section" aria-labelledby="vnt-about-legal">
          <h3 id="vnt-about-legal" className="vnt-about-section-title">{t("about.legalTitle")}</h3>
          <p className="vnt-about-section-body">{t("about.legalBody")}</p>
          <Button size="sm" variant="outline" onClick={() => setLicencesOpen(true)}>{t("about.legalView")}</Button>
        </section>
        <section className="vnt-about-section" aria-labelledby="vnt-about-maker">
          <h3 id="vnt-about-maker" className="vnt-about-section-title">{t("about.companyName")}</h3>
          <p className="vnt-about-section-body">{t("about.companyLocation")}</p>
          <p className="vnt-about-section-body">{t("about.copyright", { year: new Date().getFullYear() })}</p>
        </section>
      </div>
    </DialogFrame>
  );
}
