namespace OrvixManaged
{
    public class ManagedGigECamera : ManagedCameraBase
    {
        public ManagedGigECamera()
        {
        }
    }
}
