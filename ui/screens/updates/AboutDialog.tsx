// About Vantorel, opened from the application menu: the mark, the version, what the program is
// for, and the way to the licences of everything that ships with it.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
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

  return (
    <DialogFrame onCloseAutoFocus={returnFocus("about")} open={open} onOpenChange={setAboutOpen} size="sm" title={t("about.title")}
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
        <section className="vnt-about-section" aria-labelledby="vnt-about-legal">
          <h3 id="vnt-about-legal" className="vnt-about-section-title">{t("about.legalTitle")}</h3>
          <p className="vnt-about-section-body">{t("about.legalBody")}</p>
          <Button size="sm" variant="outline" onClick={() => setLicencesOpen(true)}>{t("about.legalView")}</Button>
        </section>
      </div>
    </DialogFrame>
  );
}
