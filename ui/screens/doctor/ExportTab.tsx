// Export: the plain-language and technical doctor reports, and the support bundle, each sent
// with the tab's path-redaction choice.
import { Check } from "lucide-react";
import { useId, useState } from "react";
import { errorText } from "../../bridge/errors";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { isAvailable, NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Switch } from "../../kit/primitives/Switch";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { translateList } from "../../text";
import { SurfaceFrame } from "./Surface";

type Kind = "plain" | "technical" | "bundle";
type Result = { kind: "report"; path: string } | { kind: "bundle"; path: string; files: number; redactions: number };

export function ExportTab({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const switchId = useId();
  const [redactPaths, setRedactPaths] = useState(false);
  const [running, setRunning] = useState<ReadonlySet<Kind>>(new Set());
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Where the reports go: a folder the person chose, else the program's own export folder.
  const [folder, setFolder] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const chooseFolder = async () => {
    setPicking(true);
    setError(null);
    try {
      const picked = await client.pickDirectory(t("doctor.surface.export.chooseFolderTitle"));
      if (picked.kind === "picked") setFolder(picked.path);
      else if (picked.kind === "failed") setError(picked.reason);
    } catch (failure) {
      setError(errorText(failure, t("doctor.surface.export.failed")));
    } finally {
      setPicking(false);
    }
  };

  const run = async (kind: Kind) => {
    setRunning((s) => new Set(s).add(kind));
    setError(null);
    try {
      if (kind === "bundle") {
        const bundle = await client.generateSupportBundle({ redactPaths });
        setResult({ kind: "bundle", path: bundle.path, files: bundle.files.length, redactions: bundle.redactions });
      } else {
        const report = await client.exportDoctorReport(repositoryId, kind, { redactPaths, ...(folder ? { folder } : {}) });
        setResult({ kind: "report", path: report.path });
      }
    } catch (failure) {
      setError(errorText(failure, t("doctor.surface.export.failed")));
    } finally {
      setRunning((s) => { const next = new Set(s); next.delete(kind); return next; });
    }
  };
  const bundleServed = isAvailable("supportBundle");
  return (
    <SurfaceFrame label={t("doctor.exportReport")}>
      <Callout tone="success">{t("doctor.surface.export.secretsNote")}</Callout>
      <div className="vnt-doctor-row">
        <Switch id={switchId} checked={redactPaths} onCheckedChange={setRedactPaths} />
        <label htmlFor={switchId}>{t("doctor.surface.export.redactPaths")}</label>
      </div>
      <div className="vnt-doctor-row vnt-export-destination">
        <span>{t("doctor.surface.export.destinationLabel")}</span>
        <span className={folder ? "vnt-mono vnt-doctor-break" : "vnt-muted"}>{folder ?? t("doctor.surface.export.destinationDefault")}</span>
        <Button size="sm" variant="outline" loading={picking} onClick={() => void chooseFolder()}>{t("doctor.surface.export.chooseFolder")}</Button>
        {folder && <Button size="sm" variant="ghost" onClick={() => setFolder(null)}>{t("doctor.surface.export.useDefault")}</Button>}
      </div>
      <div className="vnt-doctor-pair">
        <ReportCard title={t("doctor.exportPlain")} body={t("doctor.surface.export.plainBody")} listKey="doctor.surface.export.plainIncludes"
          action={t("doctor.surface.export.exportPlain")} busy={running.has("plain")} onExport={() => void run("plain")} />
        <ReportCard title={t("doctor.exportTechnical")} body={t("doctor.surface.export.techBody")} listKey="doctor.surface.export.techIncludes"
          action={t("doctor.surface.export.exportTechnical")} busy={running.has("technical")} onExport={() => void run("technical")} />
      </div>
      <section className="vnt-doctor-card" aria-label={t("doctor.surface.export.bundleTitle")}>
        <h3 className="vnt-doctor-card-title">{t("doctor.surface.export.bundleTitle")}</h3>
        <p>{t("doctor.surface.export.bundleBody")}</p>
        <div>
          <Button size="sm" loading={running.has("bundle")} disabled={running.size > 0 && !running.has("bundle")}
            disabledReason={bundleServed ? undefined : t(NOT_AVAILABLE_KEY)} onClick={() => void run("bundle")}>
            {t("doctor.surface.export.exportBundle")}</Button>
        </div>
      </section>
      {result && (
        <Callout tone="success">
          <p>{result.kind === "bundle"
            ? t("doctor.surface.export.bundleExported", { files: result.files, redactions: result.redactions })
            : t("doctor.surface.export.exported", { file: fileName(result.path) })}</p>
          <p className="vnt-mono vnt-doctor-break" data-export-path>{result.path}</p>
        </Callout>
      )}
      {error && <Callout tone="danger">{error}</Callout>}
    </SurfaceFrame>
  );
}

// The last part of a path, for the sentence; the whole path is shown once beneath it.
export const fileName = (path: string) => path.replace(/[\\/]+$/, "").split(/[\\/]/).pop() ?? path;

function ReportCard({ title, body, listKey, action, busy, onExport }: {
  title: string; body: string; listKey: string; action: string; busy: boolean; onExport(): void;
}) {
  const items = translateList(listKey);
  return (
    <section className="vnt-doctor-card" aria-label={title}>
      <h3 className="vnt-doctor-card-title">{title}</h3>
      <p>{body}</p>
      <ul className="vnt-doctor-checks">
        {items.map((item) => <li key={item}><Check aria-hidden="true" className="vnt-icon-sm vnt-doctor-check" /> {item}</li>)}
      </ul>
      <div><Button size="sm" variant="primary" loading={busy} onClick={onExport}>{action}</Button></div>
    </section>
  );
}
