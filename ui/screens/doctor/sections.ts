// The doctor's tabs in order. A tab whose surface this version does not have stays listed and
// disabled; a tab id that cannot be shown opens the overview.

export type DoctorTab =
  | "overview" | "findings" | "repair-plans" | "capsules" | "lost-work" | "flight-recorder" | "performance"
  | "credentials" | "repair-history" | "export";

export interface DoctorSection {
  id: DoctorTab;
  labelKey: string;
  available: boolean;
}

export const DOCTOR_SECTIONS: readonly DoctorSection[] = [
  { id: "overview", labelKey: "doctor.overview", available: true },
  { id: "findings", labelKey: "doctor.findings", available: true },
  { id: "repair-plans", labelKey: "doctor.repairPlans", available: true },
  { id: "capsules", labelKey: "doctor.capsules", available: true },
  { id: "lost-work", labelKey: "doctor.lostWork", available: true },
  { id: "flight-recorder", labelKey: "doctor.flightRecorder", available: true },
  { id: "performance", labelKey: "doctor.performance", available: true },
  { id: "credentials", labelKey: "doctor.credentials", available: true },
  { id: "repair-history", labelKey: "doctor.repairHistory", available: true },
  { id: "export", labelKey: "doctor.exportReport", available: true },
];

export const isDoctorTabAvailable = (id: string): boolean =>
  DOCTOR_SECTIONS.some((section) => section.id === id && section.available);

export const shownDoctorTab = (id: string): DoctorTab =>
  isDoctorTabAvailable(id) ? (id as DoctorTab) : "overview";
