// The licence documents that ship inside the program, each read from the page's own assets.
import { useEffect, useRef } from "react";
import { useText } from "../../kit/TextLookup";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { openDocument, returnFocus, setLicencesOpen, showDocumentList, useAboutDialogs } from "./dialogs";
import { LICENCE_DOCUMENTS } from "./model";

export function LicencesDialog() {
  const t = useText();
  const { licencesOpen, document, read } = useAboutDialogs((s) => s);
  const back = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const lastOpened = useRef<string | null>(null);
  const shown = LICENCE_DOCUMENTS.find((d) => d.path === document);

  // The focus follows the view: to "All documents" in a document, back to its entry in the list.
  useEffect(() => {
    if (!licencesOpen) return;
    if (document) back.current?.focus();
    else if (lastOpened.current) list.current?.querySelector<HTMLButtonElement>(`[data-path="${lastOpened.current}"]`)?.focus();
  }, [licencesOpen, document]);

  const choose = (path: string) => {
    lastOpened.current = path;
    void openDocument(path);
  };
  const close = (open: boolean) => {
    if (!open) lastOpened.current = null;
    setLicencesOpen(open);
  };

  return (
    <DialogFrame onCloseAutoFocus={returnFocus("licences")} open={licencesOpen} onOpenChange={close} size="lg" className="vnt-licences-dialog" title={t("about.legalDocsTitle")}
      description={shown ? t(shown.label) : t("about.legalDocsDescription")}
      footer={(
        <>
          {document && <Button ref={back} variant="outline" onClick={showDocumentList}>{t("about.legalDocBack")}</Button>}
          <Button variant="secondary" onClick={() => close(false)}>{t("common.close")}</Button>
        </>
      )}>
      {!document ? (
        <ul ref={list} className="vnt-licences-list">
          {LICENCE_DOCUMENTS.map((entry) => (
            <li key={entry.path}>
              <Button variant="ghost" className="vnt-licences-entry" data-path={entry.path} onClick={() => choose(entry.path)}>
                {t(entry.label)}
              </Button>
            </li>
          ))}
        </ul>
      ) : read?.state === "ready" ? (
        <pre className="vnt-licences-text" tabIndex={0} aria-label={shown ? t(shown.label) : undefined}>{read.text}</pre>
      ) : read?.state === "failed" ? (
        <p className="vnt-licences-failed" role="alert">{t("about.legalDocFailed")}</p>
      ) : (
        <p className="vnt-licences-loading" role="status">{t("about.legalDocLoading")}</p>
      )}
    </DialogFrame>
  );
}
