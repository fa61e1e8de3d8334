// Address of the maker's web site, linked from the logo and the footer.
export const VENDOR_SITE = 'https://www.vintrel.example/';

export function vendorLink(version: string): string {
  return `${VENDOR_SITE}?app=vintrel&version=${encodeURIComponent(version)}`;
}
